/*
 * Tests the REST endpoint against the database-backed service through the fixture's helpers for
 * signing up, upserting, reading items and sending raw requests. The tests check that values come
 * back in the Postgres text forms and timestamps in UTC, that gt filters are strict and compare
 * instants, and that updated_at decides which write wins. They also cover how duplicates are
 * resolved and that each user is kept to their own rows. Requests outside the supported subset
 * must be refused and recorded, and dates no device can store must be refused by the check
 * constraints. A second fixture restarts the service with another database time zone to check that
 * REST, auth and realtime answers all serve timestamps in UTC.
 */
#include "RealtimeClient.h"
#include "ServiceFixture.h"

using namespace ferrow::service;
using namespace ferrow::test;

namespace {

class PgRestTest : public ServiceFixture {};

TEST_F(PgRestTest, ReadsComeBackInThePostgresTextForms)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    QJsonObject row = item(ann, QStringLiteral("i1"), QStringLiteral("2024-05-01T12:34:56.100Z"));
    // The bytea hex text is sent in mixed case; the read below expects it back in lowercase.
    row.insert(QLatin1String("ciphertext"), QStringLiteral("\\x00FFab"));
    ASSERT_EQ(upsert(ann, "items", {row}).status, 201);

    const QJsonArray rows = items(ann);
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject read = rows[0].toObject();
    EXPECT_EQ(read.value(QLatin1String("ciphertext")).toString(), QStringLiteral("\\x00ffab"));
    // 12:34:56.100Z is served as 12:34:56.1+00:00: trailing zeros of the fraction are dropped and
    // the zone is written as an offset.
    EXPECT_EQ(read.value(QLatin1String("updated_at")).toString(), QStringLiteral("2024-05-01T12:34:56.1+00:00"));
    EXPECT_EQ(read.value(QLatin1String("created_at")).toString(), QStringLiteral("2024-05-01T12:00:00+00:00"));
    EXPECT_TRUE(read.value(QLatin1String("deleted_at")).isNull());
    EXPECT_EQ(read.value(QLatin1String("byte_size")).toInt(), 2);
    EXPECT_GT(read.value(QLatin1String("revision")).toInteger(), 0);

    // Only the selected column is served, and the is.null filter and limit are accepted together.
    const auto narrow = send("GET", "/rest/v1/items?select=ciphertext&ciphertext=not.is.null&limit=1", {}, ann.accessToken);
    EXPECT_EQ(narrow.body, R"([{"ciphertext":"\\x00ffab"}])");
    // No profile was written, so the read is an empty array rather than an error.
    const auto none = send("GET", "/rest/v1/profiles?select=kdf_salt&limit=1", {}, ann.accessToken);
    EXPECT_EQ(none.body, "[]");
}

TEST_F(PgRestTest, GreaterThanIsStrictAndComparesInstantsAcrossZones)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    ASSERT_EQ(upsert(ann, "items", {item(ann, "a", "2024-05-01T12:00:00.000Z"), item(ann, "b", "2024-05-01T12:00:00.001Z"),
                                    item(ann, "c", "2024-05-01T13:00:00.000Z")})
                  .status,
              201);
    struct Case {
        QByteArray cursor;
        QStringList ids;
    };
    // %2B is the URL-encoded "+" of the offset. The third cursor, 18:00:00.001+05:30, is
    // 12:30:00.001Z, so only "c" at 13:00Z is later. The fourth, in Z form, is the same instant as
    // the first and gives the same ids.
    const QList<Case> cases{
        {"2024-05-01T12:00:00%2B00:00", {"b", "c"}},        // equal to "a": strict
        {"2024-05-01T12:00:00.001%2B00:00", {"c"}},
        {"2024-05-01T18:00:00.001%2B05:30", {"c"}},         // the same instant as 12:30:00.001Z
        {"2024-05-01T12:00:00Z", {"b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor.constData());
        QStringList ids;
        // Ordering by updated_at ascending makes the id list comparable exactly.
        for (const QJsonValue &row : items(ann, "select=*&order=updated_at.asc&limit=500&updated_at=gt." + c.cursor))
            ids << row.toObject().value(QLatin1String("id")).toString();
        EXPECT_EQ(ids, c.ids);
    }
    // A literal "+" is a space to the service, as to any form decoder, and so not a timestamp.
    const auto literalPlus = send("GET", "/rest/v1/items?updated_at=gt.2024-05-01T12:00:00+00:00", {}, ann.accessToken);
    EXPECT_EQ(literalPlus.status, 400);
}

TEST_F(PgRestTest, IgnoreDuplicatesKeepsTheFirstRowAndMergeReplacesIt)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    const auto profile = [&](const char *salt) {
        return QJsonArray{QJsonObject{{"id", ann.userId}, {"kdf_salt", QString::fromLatin1(salt)}}};
    };
    // The first write stores salt \x01; under ignore-duplicates the second, with the same id, is
    // accepted but leaves the stored row alone.
    EXPECT_EQ(upsert(ann, "profiles", profile("\\x01"), "ignore-duplicates").status, 201);
    EXPECT_EQ(upsert(ann, "profiles", profile("\\x02"), "ignore-duplicates").status, 201);
    EXPECT_EQ(send("GET", "/rest/v1/profiles?select=kdf_salt&limit=1", {}, ann.accessToken).body,
              R"([{"kdf_salt":"\\x01"}])");

    // The item upsert replaces the stored row when updated_at is newer, so content_hash changes
    // from "old" to "new" with still one row.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "i", "2024-05-01T12:00:00.000Z", "old")}).status, 201);
    ASSERT_EQ(upsert(ann, "items", {item(ann, "i", "2024-05-01T12:00:01.000Z", "new")}).status, 201);
    const QJsonArray rows = items(ann);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QLatin1String("content_hash")).toString(), QStringLiteral("new"));

    // A PATCH filtered to one id with return=minimal answers 204 with no body, and the change
    // shows in the next read.
    const auto patched = send("PATCH", "/rest/v1/profiles?id=eq." + ann.userId.toUtf8(), R"({"key_check":"abc"})",
                              ann.accessToken, "return=minimal");
    EXPECT_EQ(patched.status, 204);
    EXPECT_EQ(send("GET", "/rest/v1/profiles?select=key_check&limit=1", {}, ann.accessToken).body,
              R"([{"key_check":"abc"}])");
}

TEST_F(PgRestTest, AnOlderUpdatedAtNeverReplacesTheStoredRow)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    // The stored row's updated_at is 12:00:05.000, which every later write is measured against.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "i", "2024-05-01T12:00:05.000Z", "newest")}).status, 201);
    const qint64 revision = items(ann)[0].toObject().value(QLatin1String("revision")).toInteger();

    // An upsert only 1 ms older is still answered 201, and so is the PATCH after it, but neither
    // may change the row.
    EXPECT_EQ(upsert(ann, "items", {item(ann, "i", "2024-05-01T12:00:04.999Z", "stale")}).status, 201);
    EXPECT_EQ(send("PATCH", "/rest/v1/items?id=eq.i", R"({"content_hash":"stale","updated_at":"2024-05-01T12:00:00.000Z"})",
                   ann.accessToken, "return=minimal")
                  .status,
              204);
    QJsonObject stored = items(ann)[0].toObject();
    EXPECT_EQ(stored.value(QLatin1String("content_hash")).toString(), QStringLiteral("newest"));
    // An unchanged revision shows that neither older write touched the row.
    EXPECT_EQ(stored.value(QLatin1String("revision")).toInteger(), revision);

    // An equal updated_at counts as not older, so this write replaces the row and the revision
    // grows.
    EXPECT_EQ(upsert(ann, "items", {item(ann, "i", "2024-05-01T12:00:05.000Z", "same time")}).status, 201);
    stored = items(ann)[0].toObject();
    EXPECT_EQ(stored.value(QLatin1String("content_hash")).toString(), QStringLiteral("same time"));
    EXPECT_GT(stored.value(QLatin1String("revision")).toInteger(), revision);
}

// An upsert asking for its rows back answers those it stored, with the selected columns,
// and leaves out the one the newer-wins rule turned down.
TEST_F(PgRestTest, AnUpsertWithRepresentationAnswersOnlyTheRowsItStored)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    ASSERT_EQ(upsert(ann, "items", {item(ann, "kept", "2024-05-01T12:00:05.000Z", "newest")}).status, 201);
    const QJsonArray rows{item(ann, "kept", "2024-05-01T12:00:04.000Z", "stale"),
                          item(ann, "new", "2024-05-01T12:00:00.000Z", "first")};
    // "kept" is sent 1 s older than the stored row and so is dropped; only "new" is stored and
    // answered, with just the selected id and updated_at.
    const auto answer = send("POST", "/rest/v1/items?select=id,updated_at", QJsonDocument(rows).toJson(QJsonDocument::Compact),
                             ann.accessToken, "resolution=merge-duplicates,return=representation");
    ASSERT_EQ(answer.status, 201) << answer.body.constData();
    const QJsonArray stored = QJsonDocument::fromJson(answer.body).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toObject().keys(), (QStringList{QStringLiteral("id"), QStringLiteral("updated_at")}));
    EXPECT_EQ(stored[0].toObject().value(QLatin1String("id")).toString(), QStringLiteral("new"));
}

TEST_F(PgRestTest, EachUserSeesAndWritesOnlyTheirOwnRows)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    const Account bo = signUp(QStringLiteral("bo@example.org"));
    // Ann's row uses the same id that Bo writes below, so any clash between the two users would
    // show.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "shared-id", "2024-05-01T12:00:00.000Z", "ann's")}).status, 201);
    ASSERT_EQ(upsert(ann, "profiles", {QJsonObject{{"id", ann.userId}, {"kdf_salt", "\\x01"}}}).status, 201);

    EXPECT_TRUE(items(bo).isEmpty());
    EXPECT_EQ(send("GET", "/rest/v1/profiles?select=kdf_salt&limit=1", {}, bo.accessToken).body, "[]");

    // After a sign-out the same clip ids go to the next account: its own rows, no clash.
    EXPECT_EQ(upsert(bo, "items", {item(bo, "shared-id", "2024-05-01T12:00:00.000Z", "bo's")}).status, 201);
    // Writing into another user's rows is refused by the row rules...
    const auto forged = upsert(bo, "items", {item(ann, "x", "2024-05-01T12:00:00.000Z")});
    // Bo sends a row carrying Ann's user_id; the service refuses it with 403 instead of storing
    // it.
    EXPECT_EQ(forged.status, 403);
    // ...and a patch aimed at them matches nothing.
    EXPECT_EQ(send("PATCH", "/rest/v1/profiles?id=eq." + ann.userId.toUtf8(), R"({"key_check":"bo was here"})",
                   bo.accessToken, "return=minimal")
                  .status,
              204);

    // Ann still has exactly one row with her own content, and Bo has his own row with the same id.
    const QJsonArray annRows = items(ann);
    ASSERT_EQ(annRows.size(), 1);
    EXPECT_EQ(annRows[0].toObject().value(QLatin1String("content_hash")).toString(), QStringLiteral("ann's"));
    // Ann's key_check is still null, so Bo's patch, though answered 204, changed nothing.
    EXPECT_EQ(send("GET", "/rest/v1/profiles?select=key_check&limit=1", {}, ann.accessToken).body,
              R"([{"key_check":null}])");
    EXPECT_EQ(items(bo).size(), 1);
}

TEST_F(PgRestTest, RequestsOutsideTheSubsetAreRefusedAndRecorded)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        QByteArray prefer;
    };
    // Every case must be refused with 400 and a non-empty message: unknown tables, columns or
    // operators, attempts to smuggle SQL, a negative limit, rpc, on_conflict, select without
    // return=representation, a client-set revision, rows with different keys, and PATCHes without
    // a filter or with an array body.
    const QList<Case> cases{
        {"delete", "DELETE", "/rest/v1/items?id=eq.1", {}, {}},
        {"unknown table", "GET", "/rest/v1/auth_users?select=*", {}, {}},
        {"unknown column", "GET", "/rest/v1/items?select=password_hash", {}, {}},
        {"injection in select", "GET", "/rest/v1/items?select=id;drop%20table%20items", {}, {}},
        {"unknown operator", "GET", "/rest/v1/items?updated_at=lte.2024-01-01", {}, {}},
        {"filter on unknown column", "GET", "/rest/v1/items?%22id%22=eq.1", {}, {}},
        {"bad order", "GET", "/rest/v1/items?order=id.asc%3Bselect", {}, {}},
        {"bad limit", "GET", "/rest/v1/items?limit=-1", {}, {}},
        {"rpc", "POST", "/rest/v1/rpc/anything", "{}", {}},
        {"on_conflict", "POST", "/rest/v1/items?on_conflict=id", "[]", "resolution=merge-duplicates"},
        {"select without representation", "POST", "/rest/v1/items?select=id", "[]", "resolution=merge-duplicates"},
        {"representation on a patch", "PATCH", "/rest/v1/items?id=eq.1", R"({"pinned":true})", "return=representation"},
        {"revision is server-assigned", "POST", "/rest/v1/items", R"([{"id":"1","revision":99}])", {}},
        {"mismatched keys", "POST", "/rest/v1/items", R"([{"id":"1"},{"id":"2","pinned":true}])", {}},
        {"unfiltered patch", "PATCH", "/rest/v1/items", R"({"pinned":true})", "return=minimal"},
        {"patch with an array", "PATCH", "/rest/v1/items?id=eq.1", R"([{"pinned":true}])", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = send(c.method, c.target, c.body, ann.accessToken, c.prefer);
        EXPECT_EQ(answer.status, 400) << answer.body.constData();
        EXPECT_FALSE(object(answer).value(QLatin1String("message")).toString().isEmpty());
    }
    // The number of recorded violations must equal the number of cases, one per refused request.
    EXPECT_EQ(backend->violations().size(), cases.size());
    // None of the refused POSTs stored a row.
    EXPECT_EQ(db().exec("SELECT count(*) FROM items").text(0, 0), "0");
}

TEST_F(PgRestTest, RestNeedsAValidAccessTokenAndReportsBadValuesAsTheServiceWould)
{
    // Without a token the answer is 401 with a Bearer challenge in the head.
    const auto anonymous = send("GET", "/rest/v1/items?select=*");
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_TRUE(anonymous.head.contains("WWW-Authenticate: Bearer"));

    const Account ann = signUp(QStringLiteral("ann@example.org"));
    QJsonObject badBytes = item(ann, "i", "2024-05-01T12:00:00.000Z");
    // "\xzz" is not valid bytea hex and "the first of May" is not a timestamp; both are refused
    // with 400, as is a body that is not JSON.
    badBytes.insert(QLatin1String("ciphertext"), QStringLiteral("\\xzz"));
    EXPECT_EQ(upsert(ann, "items", {badBytes}).status, 400);
    EXPECT_EQ(upsert(ann, "items", {item(ann, "i", "the first of May")}).status, 400);
    EXPECT_EQ(send("POST", "/rest/v1/items", "not json", ann.accessToken).status, 400);

    const auto plain = item(ann, "dup", "2024-05-01T12:00:00.000Z");
    EXPECT_EQ(send("POST", "/rest/v1/items", QJsonDocument(QJsonArray{plain}).toJson(), ann.accessToken).status, 201);
    // Without a resolution preference a POST is a plain insert, so a second row with the same id
    // conflicts: 409 with the unique-violation SQLSTATE 23505.
    const auto conflict = send("POST", "/rest/v1/items", QJsonDocument(QJsonArray{plain}).toJson(), ann.accessToken);
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(object(conflict).value(QLatin1String("code")).toString(), QStringLiteral("23505"));
}

// issue 29: the service stored any timestamptz, years past 9999 and infinity included; such a
// row is undecodable on every device and newer than any edit, so edits of it were turned down
// and pushed again for ever.
TEST_F(PgRestTest, DatesNoDeviceCanStoreAreRefusedInEveryDateColumn)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    struct Date {
        const char *text;
        bool storable;
    };
    // Only the first two dates are storable; each is written into 3 columns of 2 tables, so 2
    // dates × 3 columns = 6 rows per table, the counts checked at the end.
    const Date dates[] = {
        {"0001-01-01T00:00:00.000Z", true},
        {"9999-12-31T23:59:59.999Z", true},
        // issue 33: read as .999 by a device, so every edit of it looked older.
        {"9999-12-31T23:59:59.999001Z", false},
        {"9999-12-31T23:59:59.999999Z", false},
        {"10000-01-01T00:00:00Z", false},
        {"9999-12-31T23:30:00-01:00", false}, // year 10000 in UTC
        {"0001-01-01T00:30:00+01:00", false}, // the last hour of 1 BC
        {"0044-03-15 12:00:00+00 BC", false},
        {"infinity", false},
        {"-infinity", false},
    };
    const QJsonObject folder{{"id", "f"},
                             {"user_id", ann.userId},
                             {"name_ciphertext", "\\x00ff"},
                             {"sort_order", 0},
                             {"created_at", "2024-05-01T12:00:00.000Z"},
                             {"updated_at", "2024-05-01T12:00:00.000Z"},
                             {"deleted_at", QJsonValue::Null}};
    int written = 0;
    for (const Date &date : dates) {
        for (const char *column : {"created_at", "updated_at", "deleted_at"}) {
            for (const QByteArray table : {"items", "folders"}) {
                SCOPED_TRACE(testing::Message() << table.constData() << '.' << column << " = " << date.text);
                // The item's id is overwritten on the next line; `written` is shared by both
                // tables, so every row gets its own id, r0, r1 and so on.
                QJsonObject row = table == "items" ? item(ann, QStringLiteral("i%1").arg(written), "2024-05-01T12:00:00.000Z")
                                                   : folder;
                row.insert(QLatin1String("id"), QStringLiteral("r%1").arg(written++));
                // The date is sent as text, so "infinity" and the BC form reach the database
                // unchanged.
                row.insert(QLatin1String(column), QLatin1String(date.text));
                const auto answer = upsert(ann, table, {row});
                if (date.storable) {
                    EXPECT_EQ(answer.status, 201) << answer.body.constData();
                    continue;
                }
                EXPECT_EQ(answer.status, 400);
                // A refused date must be reported as the check-constraint violation 23514, naming
                // the dates_in_years_1_to_9999 constraint.
                EXPECT_EQ(object(answer).value(QLatin1String("code")).toString(), QStringLiteral("23514"));
                EXPECT_TRUE(object(answer).value(QLatin1String("message")).toString().contains(
                    QStringLiteral("dates_in_years_1_to_9999")))
                    << answer.body.constData();
            }
        }
    }
    EXPECT_EQ(db().exec("SELECT count(*) FROM items").text(0, 0), "6");
    EXPECT_EQ(db().exec("SELECT count(*) FROM folders").text(0, 0), "6");
}

class PgRestZoneTest : public ServiceFixture {
protected:
    // The service again on the same data, its database session in `zone`.
    void restartIn(const QString &zone)
    {
        // The running service is destroyed before the new one starts on the same database with the
        // changed session zone.
        backend.reset();
        m_options.timeZone = zone;
        backend = std::make_unique<LocalBackend>(m_options);
        port = backend->start();
    }

    // Each row's dates as `object` serves them, by row id.
    static QMap<QString, QStringList> datesOf(const QList<QJsonObject> &rows)
    {
        // Maps each row's id to its created_at and updated_at, in that order, as the checks below
        // compare them.
        QMap<QString, QStringList> dates;
        for (const QJsonObject &row : rows) {
            dates[row.value(QLatin1String("id")).toString()] = {row.value(QLatin1String("created_at")).toString(),
                                                                 row.value(QLatin1String("updated_at")).toString()};
        }
        return dates;
    }
};

// issue 33: timestamps came back in the database session's zone. East of UTC the last hours of
// 9999 read as year 10000, year 1 carried a local-mean-time offset in seconds, and west of UTC
// it read as 1 BC: no device can read such a row.
TEST_F(PgRestZoneTest, EveryTimestampIsServedInUtcWhateverTheDatabaseZone)
{
    struct Date {
        const char *id;
        const char *sent;
        const char *served;
    };
    const Date dates[] = {
        {"may", "2024-05-01T12:00:00.250Z", "2024-05-01T12:00:00.25+00:00"},
        {"last", "9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999+00:00"},
        {"first", "0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00+00:00"},
    };
    // Each row is sent with created_at equal to updated_at, so both are expected in the same
    // served form.
    QMap<QString, QStringList> served;
    for (const Date &date : dates)
        served[QLatin1String(date.id)] = {QLatin1String(date.served), QLatin1String(date.served)};

    // Asia/Kolkata lies east of UTC and America/New_York west, so both directions of offset are
    // tried.
    for (const char *zone : {"Asia/Kolkata", "America/New_York"}) {
        SCOPED_TRACE(zone);
        restartIn(QLatin1String(zone));
        const Account ann = signUp(QString::fromLatin1(zone).replace(u'/', u'.').toLower() + QStringLiteral("@example.org"));
        RealtimeClient socket;
        ASSERT_TRUE(socket.open(port));
        socket.sendJoin(ann.accessToken);
        ASSERT_EQ(statusOf(socket.waitForFrames(2).value(0)), QStringLiteral("ok"));

        QList<QJsonObject> answered;
        for (const Date &date : dates) {
            QJsonObject row = item(ann, QLatin1String(date.id), QLatin1String(date.sent));
            row.insert(QLatin1String("created_at"), QLatin1String(date.sent));
            const auto answer = send("POST", "/rest/v1/items", QJsonDocument(QJsonArray{row}).toJson(), ann.accessToken,
                                     "resolution=merge-duplicates,return=representation");
            ASSERT_EQ(answer.status, 201) << answer.body.constData();
            answered << array(answer)[0].toObject();
        }
        EXPECT_EQ(datesOf(answered), served) << "the insert's answer";
        QList<QJsonObject> read;
        for (const QJsonValue &row : items(ann))
            read << row.toObject();
        EXPECT_EQ(datesOf(read), served) << "a read";
        // The service's own text, sent back as a cursor, is strict and exact.
        const QByteArray cursor = QByteArray(dates[0].served).replace("+", "%2B");
        const QJsonArray newer = items(ann, "select=id&updated_at=gt." + cursor);
        ASSERT_EQ(newer.size(), 1);
        EXPECT_EQ(newer[0].toObject().value(QLatin1String("id")).toString(), QLatin1String(dates[1].id));
        // The auth user's created_at must be in UTC as well, not only the REST rows.
        EXPECT_TRUE(object(send("GET", "/auth/v1/user", {}, ann.accessToken))
                        .value(QLatin1String("created_at"))
                        .toString()
                        .endsWith(QLatin1String("+00:00")));

        ASSERT_EQ(post("/functions/v1/delete-account", {}, ann.accessToken).status, 200);
        QList<QJsonObject> inserted;
        QList<QJsonObject> deleted;
        // 2 + 2 × 3 = 8 frames: the join reply and the confirmation, three INSERTs, and the three
        // DELETEs from the account deletion.
        for (const QJsonObject &frame : socket.waitForFrames(2 + 2 * std::size(dates))) {
            if (eventOf(frame) == QLatin1String("postgres_changes")) {
                // An INSERT carries its row under "record" and a DELETE under "old_record", so
                // each is read from its own key.
                const bool insert = at(frame, {"payload", "data", "type"}).toString() == QLatin1String("INSERT");
                (insert ? inserted : deleted) << at(frame, {"payload", "data", insert ? "record" : "old_record"}).toObject();
            }
        }
        EXPECT_EQ(datesOf(inserted), served) << "realtime's new rows";
        EXPECT_EQ(datesOf(deleted), served) << "realtime's deleted rows";
    }
}

} // namespace
