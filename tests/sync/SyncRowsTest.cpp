/*
 * Tests how server rows become clips and pinboards and back. SyncEngine::decode and decodeFolder
 * must accept a row only when every field they need reads cleanly and its sealed text opens under
 * the key and matches its keyed hash; itemRow and folderRow must write sealed, keyed rows that
 * decode back unchanged. PageRevisions takes each row's 64-bit revision from the raw response
 * text, alongside SupabaseREST::parseRows, so that no value passes through a double. It uses the
 * parser's number only when that number is exact.
 */
#include "CryptoTestKeys.h"

#include "backend/PostgresBytea.h"
#include "backend/SupabaseREST.h"
#include "sync/ItemCrypto.h"
#include "sync/PageRevisions.h"
#include "sync/SyncEngine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::test;

namespace {

using Row = SyncEngine::Row;

// A key other than sampleKey(), used to seal text that the reading key must fail to open.
MasterKey otherKey() { return keyFromHex("ff0509c8cb5a48f5e5103a9157947a98c33ae5f73df20049e8d63977e783547d"); }

// The revisions of a page, read beside the rows the engine reads from it.
QList<std::optional<qint64>> revisionsOf(const QByteArray &body)
{
    // Parses the body into rows and reads revisions from the same text, one entry per row in row
    // order.
    return PageRevisions::read(body, SupabaseREST::parseRows(body));
}

// The ciphertext field as the server sends it: the sealed bytes in PostgreSQL bytea text form.
QString sealed(const QString &text, const MasterKey &key) { return PostgresBytea::encode(ItemCrypto::seal(text, key)); }

Row itemRow(const MasterKey &sealingKey)
{
    // A live row that decodes: its id is upper-case, which decode must lower-case, and updated_at
    // carries half a second and an explicit +00:00 offset.
    return {{"id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
            {"user_id", "u1"},
            {"content_type", "text"},
            {"ciphertext", sealed(QStringLiteral("hello"), sealingKey)},
            {"content_hash", ItemCrypto::contentHash(QStringLiteral("hello"), sealingKey)},
            {"byte_size", 5},
            {"pinned", true},
            {"folder_id", "ABC"},
            {"created_at", "2024-03-05T07:08:09Z"},
            {"updated_at", "2024-03-05T07:08:09.5+00:00"},
            {"deleted_at", QJsonValue::Null}};
}

TEST(SyncRowsTest, ReadingAnItemRowTakesWhatDecodesAndRefusesTheRest)
{
    struct Case {
        const char *name;
        std::function<void(Row &)> change;
        bool decodes;
        std::optional<QString> text;
        qint64 byteSize;
    };
    const Case cases[] = {
        {"as written", [](Row &) {}, true, QStringLiteral("hello"), 5},
        {"sealed under another key", [](Row &r) { r["ciphertext"] = sealed(QStringLiteral("hello"), otherKey()); },
         false, std::nullopt, 0},
        {"another key, but deleted", [](Row &r) {
             r["ciphertext"] = sealed(QStringLiteral("hello"), otherKey());
             r["deleted_at"] = "2024-03-06T00:00:00.000Z";
         }, true, std::nullopt, 5},
        {"live with a null ciphertext", [](Row &r) { r["ciphertext"] = QJsonValue::Null; }, false, std::nullopt, 0},
        {"live without a ciphertext", [](Row &r) { r.remove("ciphertext"); }, false, std::nullopt, 0},
        {"deleted without a ciphertext or size", [](Row &r) {
             r.remove("ciphertext");
             r.remove("byte_size");
             r["deleted_at"] = "2024-03-06T00:00:00.000Z";
         }, true, std::nullopt, 0},
        // issue 15: another clip's sealed text copied into this row opens, but is not this row's
        {"text of another clip", [](Row &r) { r["ciphertext"] = sealed(QStringLiteral("other"), sampleKey()); },
         false, std::nullopt, 0},
        {"content hash missing", [](Row &r) { r.remove("content_hash"); }, false, std::nullopt, 0},
        {"size missing: the text's bytes", [](Row &r) { r.remove("byte_size"); }, true, QStringLiteral("hello"), 5},
        {"size the server overstates: the text's bytes", [](Row &r) { r["byte_size"] = 1; }, true,
         QStringLiteral("hello"), 5},
        {"unknown content type", [](Row &r) { r["content_type"] = "video"; }, false, std::nullopt, 0},
        {"created_at unreadable", [](Row &r) { r["created_at"] = "2024-03-05"; }, false, std::nullopt, 0},
        {"updated_at missing", [](Row &r) { r.remove("updated_at"); }, false, std::nullopt, 0},
        {"id not a text", [](Row &r) { r["id"] = 7; }, false, std::nullopt, 0},
        {"deleted_at null: live", [](Row &r) { r["deleted_at"] = QJsonValue::Null; }, true, QStringLiteral("hello"), 5},
        {"deleted_at missing: live", [](Row &r) { r.remove("deleted_at"); }, true, QStringLiteral("hello"), 5},
        // issue 23: dates the history cannot store; a deleted row read as live came back to life
        {"deleted_at unreadable", [](Row &r) { r["deleted_at"] = "yesterday"; }, false, std::nullopt, 0},
        {"deleted_at past the storable dates", [](Row &r) { r["deleted_at"] = "10000-01-01T05:29:59.999+05:30"; },
         false, std::nullopt, 0},
        {"updated_at past the storable dates", [](Row &r) { r["updated_at"] = "9999-12-31T23:59:59.999-00:01"; },
         false, std::nullopt, 0},
    };
    const MasterKey key = sampleKey();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Row row = itemRow(key);
        c.change(row);
        const auto item = SyncEngine::decode(row, key);
        // ASSERT_EQ ends the whole test at the first case whose decoding differs, so later cases
        // go unchecked.
        ASSERT_EQ(item.has_value(), c.decodes);
        if (!item)
            continue;
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->byteSize, c.byteSize);
        EXPECT_EQ(item->id, QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
        EXPECT_EQ(item->folderID, QStringLiteral("ABC")) << "the store lower-cases and checks it";
        // The half second in updated_at is why this is 500 ms more than created_at.
        EXPECT_EQ(item->updatedAt.toMSecsSinceEpoch(), 1709622489500);
        EXPECT_EQ(item->createdAt.toMSecsSinceEpoch(), 1709622489000);
        EXPECT_FALSE(item->dirty);
    }
}

TEST(SyncRowsTest, WrittenRowsCarryEveryKeySealedAndKeyedAndReadBackExactly)
{
    const MasterKey key = sampleKey();
    // A clip without text, built with the unkeyed hash "local", which must never reach the row.
    ClipboardItem tombstone(QStringLiteral("a1"), 3, ContentType::RichText, std::nullopt, QStringLiteral("B.rtf"),
                            std::nullopt, QStringLiteral("local"), 9, false, std::nullopt, QStringLiteral("app"),
                            QStringLiteral("App"), Timestamp::fromMSecsSinceEpoch(1000),
                            Timestamp::fromMSecsSinceEpoch(1709622489123),
                            Timestamp::fromMSecsSinceEpoch(1709622489123), true);
    const Row row = SyncEngine::itemRow(tombstone, key, QStringLiteral("u1"));
    // Keys are written even when their value is null, as folder_id below shows.
    EXPECT_EQ(row.keys().size(), 11);
    EXPECT_EQ(row.value("content_hash").toString(), ItemCrypto::contentHash(QString(), key));
    // With no text, the ciphertext still opens, to empty bytes, and content_hash is the keyed hash
    // of the empty string.
    EXPECT_EQ(ItemCrypto::open(*PostgresBytea::decode(row.value("ciphertext").toString()), key), QByteArray());
    EXPECT_TRUE(row.value("folder_id").isNull());
    EXPECT_EQ(row.value("content_type").toString(), QStringLiteral("richText"));
    // Searching the whole serialized row catches the unkeyed hash in any field.
    EXPECT_FALSE(QJsonDocument(row).toJson().contains("local")) << "the unkeyed hash never leaves";
    const auto back = SyncEngine::decode(row, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->updatedAt, tombstone.updatedAt);
    EXPECT_EQ(back->deletedAt, tombstone.deletedAt);
    EXPECT_EQ(back->contentType, ContentType::RichText);

    Folder board(QStringLiteral("f1"), QStringLiteral("Work"), 4, Timestamp::fromMSecsSinceEpoch(1000),
                 Timestamp::fromMSecsSinceEpoch(2000), std::nullopt, true);
    const Row folderRow = SyncEngine::folderRow(board, key, QStringLiteral("u1"));
    EXPECT_EQ(folderRow.keys().size(), 7);
    // The pinboard's name must appear only in sealed form, nowhere in clear text.
    EXPECT_FALSE(QJsonDocument(folderRow).toJson().contains("Work"));
    EXPECT_EQ(SyncEngine::decodeFolder(folderRow, key)->name, QStringLiteral("Work"));
}

TEST(SyncRowsTest, APinboardWhoseNameDoesNotOpenOrWhoseDeletionCannotBeStoredIsUndecodable)
{
    const MasterKey key = sampleKey();
    Row row{{"id", "F1"},
            {"name_ciphertext", sealed(QStringLiteral("Work"), otherKey())},
            {"created_at", "2024-03-05T07:08:09Z"},
            {"updated_at", "2024-03-05T07:08:09Z"},
            {"deleted_at", "2024-03-05T07:08:09Z"}};
    // The name was sealed under otherKey(), so the whole pinboard is refused rather than kept
    // without a name.
    EXPECT_FALSE(SyncEngine::decodeFolder(row, key));
    row["name_ciphertext"] = sealed(QStringLiteral("Work"), key);
    const auto folder = SyncEngine::decodeFolder(row, key);
    ASSERT_TRUE(folder);
    // Upper-case "F1" comes back lower-cased, and since the row has no sort-order field, sortOrder
    // is 0.
    EXPECT_EQ(folder->id, QStringLiteral("f1"));
    EXPECT_EQ(folder->sortOrder, 0);
    EXPECT_TRUE(folder->deletedAt);
    // issue 23: a deletion dated past what the history can store was read as a live pinboard.
    row["deleted_at"] = "10000-01-01T00:00:00Z";
    EXPECT_FALSE(SyncEngine::decodeFolder(row, key));
}

// Revisions are 64-bit: read from the number's text, never through a double.
TEST(SyncRowsTest, RevisionsAreReadExactlyFromTheTextOrNotAtAll)
{
    using Revisions = QList<std::optional<qint64>>;
    struct Case {
        const char *body;
        Revisions revisions;
    };
    // 2^63 − 1 is the largest revision accepted; one more overflows qint64. An exponent, a
    // negative, a fraction, a string and null all give nullopt as well. A row without the key
    // keeps its slot as nullopt, so revisions stay aligned with rows. Only each row's top-level
    // "revision" key counts, never one inside a string or a nested object, and an escaped spelling
    // of that key still counts.
    const Case cases[] = {
        {R"([{"revision":9007199254740993}])", {9007199254740993}}, // 2^53 + 1: a double gives ...992
        {R"([{"revision":9223372036854775807}])", {std::numeric_limits<qint64>::max()}},
        {R"([{"revision":9223372036854775808}])", {std::nullopt}},
        {R"([{"revision":1e19}])", {std::nullopt}},
        {R"([{"revision":-1}])", {std::nullopt}},
        {R"([{"revision":5.0}])", {std::nullopt}},
        {R"([{"revision":"5"}])", {std::nullopt}},
        {R"([{"revision":null}])", {std::nullopt}},
        {R"([{}, {"revision":0}])", {std::nullopt, 0}},
        {R"([ { "id" : "\"revision\":3", "x" : {"revision":8}, "revision" : 7 } , {"revision":9}])", {7, 9}},
        {R"([{"revisio\u006e":9007199254740993}])", {9007199254740993}},
        {R"([])", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(revisionsOf(c.body), c.revisions);
    }
}

// issue 23: pages the document parser reads (a byte-order mark, a value nested past the
// scanner's depth, an escaped key) made every row undecodable, so the cursor never moved.
TEST(SyncRowsTest, RevisionsComeFromTheDocumentTheRowsComeFrom)
{
    using Revisions = QList<std::optional<qint64>>;
    // The first three pages must yield revision 5 and the 1e19 page none.
    const std::pair<const char *, Revisions> pages[] = {
        {"page-bom.json", {5}},
        {"page-deep-value.json", {5}},
        {"page-escaped-revision-key.json", {5}},
        {"ub-revision-1e19.json", {std::nullopt}},
    };
    for (const auto &[name, revisions] : pages) {
        SCOPED_TRACE(name);
        // FERROW_FUZZ_FIXTURES is a directory path given at compile time, joined here to the file
        // name.
        QFile file(QStringLiteral(FERROW_FUZZ_FIXTURES "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(revisionsOf(file.readAll()), revisions);
    }
}

// Where the text cannot be matched to the parser's row, the parser's number counts only
// while a double holds it exactly.
TEST(SyncRowsTest, ARevisionFromTheParsersNumberMustBeExact)
{
    // Integers pass up to 2^53 − 1 = 9007199254740991; from 2^53 on, neighbouring integers share
    // one double, so the value cannot be trusted to be exact and is refused.
    const std::pair<QJsonValue, std::optional<qint64>> cases[] = {
        {7, 7},
        {9007199254740991.0, 9007199254740991},
        {9007199254740992.0, std::nullopt}, // also what 2^53 + 1 reads as
        {1e19, std::nullopt},
        {-1, std::nullopt},
        {2.5, std::nullopt},
        {QStringLiteral("5"), std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const auto &[number, revision] : cases) {
        // Traces the value as a one-element compact JSON array, such as [7].
        SCOPED_TRACE(QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact).constData());
        EXPECT_EQ(PageRevisions::fromNumber(number), revision);
    }
}

} // namespace
