/*
 * Drives SupabaseREST against a scripted backend to pin down what goes over the wire for reads,
 * inserts, upserts and patches, and how answers turn into rows or failures. The fixture stores a
 * session valid for an hour before building the client, so requests carry its access token.
 * errorOf awaits a task and returns whatever it threw, so a test can rethrow it and check the
 * exact failure. The cases cover the Prefer header of each write, exact query encoding, which read
 * bodies count as rows, writes with no rows, error and time-out answers, and an answer above the
 * session's size limit.
 */
#include "BackendClientFixture.h"

#include "backend/SupabaseREST.h"

#include <QJsonArray>
#include <QTest>

#include <tuple>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::ScriptedAnswer;

namespace {

class SupabaseRESTTest : public BackendClientFixture {
protected:
    void SetUp() override
    {
        BackendClientFixture::SetUp();
        // The session is stored before the client exists; it is what gives the requests below
        // their bearer token, expected as "Bearer stored-access".
        storeSession(1h);
        rest.emplace(*config, auth.get(), &network);
    }

    // Catches any exception from awaiting the task and returns it. A task that finishes returns
    // null, which reads as false when a test only checks that something was thrown.
    template<typename T>
    std::exception_ptr errorOf(QCoro::Task<T> &&task)
    {
        try {
            awaitTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // A minimal row. Two rows differ only in id, which keeps the upsert body easy to match byte
    // for byte.
    static SupabaseREST::Row row(const QString &id) { return {{QStringLiteral("id"), id}, {QStringLiteral("pinned"), true}}; }

    // Optional so that SetUp can build the client after the session is stored and the fixture's
    // config and auth exist.
    std::optional<SupabaseREST> rest;
};

} // namespace

TEST_F(SupabaseRESTTest, EveryOperationCarriesKeyTokenAndContentTypeAndOnlyWritesPrefer)
{
    backend.script("GET", "/rest/v1/items", ScriptedAnswer::json(200, "[]"));
    backend.script("POST", "/rest/v1/items", ScriptedAnswer{ScriptedAnswer::Action::Respond, 201, {}, {}, {}});
    backend.script("PATCH", "/rest/v1/profiles", ScriptedAnswer{ScriptedAnswer::Action::Respond, 204, {}, {}, {}});

    awaitTask(rest->get(QStringLiteral("items"), {{QStringLiteral("select"), QStringLiteral("*")}}));
    awaitTask(rest->insertIgnoringDuplicates(QStringLiteral("items"), {row(QStringLiteral("a"))}));
    awaitTask(rest->upsert(QStringLiteral("items"), {row(QStringLiteral("a")), row(QStringLiteral("b"))}));
    awaitTask(rest->patch(QStringLiteral("profiles"), {{QStringLiteral("id"), QStringLiteral("eq.u1")}}, {}));

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 4);
    // Reads send no Prefer at all. Inserts and upserts name their duplicate handling, and every
    // write asks for a minimal return.
    const QList<std::pair<QByteArray, QByteArray>> expected{
        {"GET", {}},
        {"POST", "resolution=ignore-duplicates,return=minimal"},
        {"POST", "resolution=merge-duplicates,return=minimal"},
        {"PATCH", "return=minimal"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, expected[i].first);
        EXPECT_EQ(requests[i].header("prefer"), expected[i].second);
        EXPECT_EQ(requests[i].header("apikey"), backend.anonKey().toUtf8());
        EXPECT_EQ(requests[i].header("authorization"), "Bearer stored-access");
        EXPECT_EQ(requests[i].header("content-type"), "application/json");
    }
    EXPECT_TRUE(requests[0].body.isEmpty());
    // The upsert sends its rows as one compact JSON array in the given order and keeps the
    // conflict handling out of the query string.
    EXPECT_EQ(requests[2].body, R"([{"id":"a","pinned":true},{"id":"b","pinned":true}])");
    EXPECT_TRUE(requests[2].rawQuery.isEmpty());
    // A patch with no fields still sends an empty JSON object, not an empty body.
    EXPECT_EQ(requests[3].body, "{}");
}

TEST_F(SupabaseRESTTest, QueryValuesReachTheServerExactlyAsGivenOnEveryMethod)
{
    backend.script("GET", "/rest/v1/items", ScriptedAnswer::json(200, "[]"));
    backend.script("PATCH", "/rest/v1/items", ScriptedAnswer{ScriptedAnswer::Action::Respond, 204, {}, {}, {}});
    // The values mix a "+" in a timezone offset with "&", "=", a percent escape, "#", a space, a
    // non-ASCII letter and ";". Each value must arrive whole.
    const SupabaseREST::Query query{
        {QStringLiteral("updated_at"), QStringLiteral("gt.2024-05-01T18:04:56.5+05:30")},
        {QStringLiteral("select"), QStringLiteral("*")},
        {QStringLiteral("odd"), QStringLiteral("a&b=c%20#d é;e")},
    };
    awaitTask(rest->get(QStringLiteral("items"), query));
    awaitTask(rest->patch(QStringLiteral("items"), query, {{QStringLiteral("pinned"), false}}));

    for (const auto &request : backend.requests()) {
        SCOPED_TRACE(request.method.toStdString());
        // A literal "+" would reach the server as a space.
        EXPECT_TRUE(request.rawQuery.contains("gt.2024-05-01T18:04:56.5%2B05:30")) << request.rawQuery.toStdString();
        // Three items back means none of the reserved characters in the odd value split it into
        // more pairs or cut the query short.
        const auto items = request.queryItems();
        EXPECT_EQ(items.size(), 3);
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            EXPECT_EQ(request.queryValue(it.key()), it.value());
        }
    }
}

TEST_F(SupabaseRESTTest, ReadGivesRowsOnlyForAnArrayOfObjects)
{
    struct Case {
        const char *name;
        QByteArray body;
        qsizetype rows; // -1: the read fails
    };
    // Only a JSON array whose every element is an object yields rows. A bare object, an empty
    // body, a mixed array or non-JSON fails the whole read with BackendFailure.
    const Case cases[] = {
        {"rows", R"([{"id":"a","ciphertext":"\\x00ff","deleted_at":null},{"id":"b"}])", 2},
        {"empty array", "[]", 0},
        {"object", "{}", -1},
        {"empty body", "", -1},
        {"array with a non-object", R"([{"id":"a"},3])", -1},
        {"not JSON", "<html>", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the scripts between cases stops an earlier answer for the same route from being
        // served again.
        backend.journal().clearScripts();
        backend.script("GET", "/rest/v1/items", ScriptedAnswer::json(200, c.body));
        if (c.rows < 0) {
            EXPECT_THROW(awaitTask(rest->get(QStringLiteral("items"), {})), BackendFailure);
            continue;
        }
        const auto rows = awaitTask(rest->get(QStringLiteral("items"), {}));
        EXPECT_EQ(rows.size(), c.rows);
        if (c.rows == 2) {
            // Values come through as the server sent them: the escaped text stays a plain string
            // and a JSON null stays null.
            EXPECT_EQ(rows[0].value(QStringLiteral("ciphertext")).toString(), QStringLiteral("\\x00ff"));
            EXPECT_TRUE(rows[0].value(QStringLiteral("deleted_at")).isNull());
        }
    }
}

TEST_F(SupabaseRESTTest, WritesWithNoRowsSendNothingEvenSignedOut)
{
    // While signed out, the empty writes still succeed because they send nothing. The read and the
    // patch below fail before any request leaves.
    auth->signOut();
    awaitTask(rest->insertIgnoringDuplicates(QStringLiteral("items"), {}));
    awaitTask(rest->upsert(QStringLiteral("folders"), {}));
    EXPECT_TRUE(backend.requests().isEmpty());

    const auto error = errorOf(rest->get(QStringLiteral("items"), {}));
    try {
        // The read must fail with the auth layer's NotSignedIn kind itself, not one rewrapped as
        // another kind.
        std::rethrow_exception(error);
    } catch (const BackendFailure &failure) {
        EXPECT_EQ(failure.kind(), BackendFailure::Kind::NotSignedIn);
    } catch (...) {
        ADD_FAILURE() << "expected the auth failure unchanged";
    }
    // Any exception is enough here; the empty request journal below shows that nothing was sent.
    EXPECT_TRUE(errorOf(rest->patch(QStringLiteral("items"), {}, {})));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SupabaseRESTTest, ErrorAnswersAndTimeOutsAreFailuresAndNeverRepeated)
{
    // Answers get a time-out a loaded machine can't reach; only the hang waits for its own.
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        BackendFailure::Kind kind;
        int status;
        QString text;
        // A long default time-out, so only the hang case depends on a time-out, its own 200 ms.
        std::chrono::milliseconds timeout = 60s;
    };
    const Case cases[] = {
        {"conflict", ScriptedAnswer::json(409, R"({"code":"23505","message":"duplicate key"})"),
         BackendFailure::Kind::Server, 409, QStringLiteral("duplicate key")},
        {"unauthorised, empty body",
         ScriptedAnswer{ScriptedAnswer::Action::Respond, 401, {{"WWW-Authenticate", "Bearer"}}, {}, {}},
         BackendFailure::Kind::Server, 401, QStringLiteral("Request failed (HTTP 401).")},
        {"hang", ScriptedAnswer::fault(ScriptedAnswer::Action::Hang), BackendFailure::Kind::Transport, 0,
         QStringLiteral("Could not reach the server: The request timed out."), 200ms},
        // A 200 head whose body never completes is no answer at all.
        {"body cut short", ScriptedAnswer::fault(ScriptedAnswer::Action::CloseAfterHeaders),
         BackendFailure::Kind::Transport, 0, QStringLiteral("Could not reach the server: Connection closed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every case because the time-out carries over to the next case.
        rest->setRequestTimeout(c.timeout);
        backend.journal().clearScripts();
        backend.journal().clearRecords();
        backend.script("POST", "/rest/v1/items", c.answer);
        // Both routes get the same answer, so the upsert and the read are held to the same
        // expected failure.
        backend.script("GET", "/rest/v1/items", c.answer);
        for (int operation = 0; operation < 2; ++operation) {
            const auto error = operation == 0 ? errorOf(rest->upsert(QStringLiteral("items"), {row(QStringLiteral("a"))}))
                                              : errorOf(rest->get(QStringLiteral("items"), {}));
            try {
                std::rethrow_exception(error);
            } catch (const BackendFailure &failure) {
                EXPECT_EQ(failure.kind(), c.kind);
                EXPECT_EQ(failure.status(), c.status);
                // An error body's message is passed through as the description. With no body, the
                // description falls back to a generic text that names the status.
                EXPECT_EQ(failure.description(), c.text);
            } catch (...) {
                ADD_FAILURE() << "expected a BackendFailure";
            }
        }
        // A timed-out request may still be on its way to the service thread.
        std::ignore = QTest::qWaitFor([this] { return backend.requests().size() >= 2; }, 5000);
        EXPECT_EQ(backend.requests().size(), 2);
    }
}

TEST_F(SupabaseRESTTest, OversizedAnswerEndsAsATransportFailure)
{
    // The 256 KiB body is four times the 64 KiB limit set on the session, so reading must stop
    // with a transport failure rather than a parse error.
    network.setMaximumResponseBytes(64 * 1024);
    backend.script("GET", "/rest/v1/items", ScriptedAnswer::json(200, "[" + QByteArray(256 * 1024, ' ') + "]"));
    try {
        awaitTask(rest->get(QStringLiteral("items"), {}));
        ADD_FAILURE() << "an answer above the limit must not be read";
    } catch (const BackendFailure &failure) {
        EXPECT_EQ(failure.kind(), BackendFailure::Kind::Transport);
        EXPECT_EQ(failure.description(), QStringLiteral("Could not reach the server: The server's answer is too large."));
    }
}
