#include "diagnostics/CrashEndpoint.h"

#include <gtest/gtest.h>

using namespace ferrow;

TEST(CrashEndpointTest, AcceptsHttpsAndLoopbackHttpOnly)
{
    struct Case {
        const char *dsn;
        const char *envelope; // nullptr: refused
    };
    const Case cases[] = {
        {"https://key@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/envelope/"},
        {"https://key:secret@crash.example.com:8443/base/7/", "https://crash.example.com:8443/base/api/7/envelope/"},
        {"http://key@127.0.0.1:9000/3", "http://127.0.0.1:9000/api/3/envelope/"},
        {"http://key@[::1]:9000/3", "http://[::1]:9000/api/3/envelope/"},
        {"http://key@localhost/3", "http://localhost/api/3/envelope/"},
        {"http://key@crash.example.com/3", nullptr},
        {"http://key@127.0.0.1.example.com/3", nullptr},
        {"ftp://key@crash.example.com/3", nullptr},
        {"https://crash.example.com/3", nullptr},
        {"https://key@crash.example.com/", nullptr},
        {"https://key@crash.example.com/3?x=1", nullptr},
        {"", nullptr},
        {"not a link", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dsn);
        const std::optional<CrashEndpoint> endpoint = CrashEndpoint::parse(QString::fromUtf8(c.dsn));
        if (!c.envelope) {
            EXPECT_FALSE(endpoint);
            continue;
        }
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(endpoint->envelopeUrl.toString().toStdString(), c.envelope);
        EXPECT_EQ(endpoint->publicKey, "key");
        EXPECT_FALSE(endpoint->authHeader().contains("secret"));
    }
}
