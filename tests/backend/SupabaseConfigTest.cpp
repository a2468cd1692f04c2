/*
 * Checks how SupabaseConfig builds its auth, REST and functions addresses from one base URL. It
 * also checks that the build-time production config is https and is one shared object, and which
 * URL and key pairs fromOverride accepts. An accepted override must come back with an empty path
 * and the key unchanged.
 */
#include "backend/SupabaseConfig.h"

#include <gtest/gtest.h>

using namespace ferrow;

TEST(SupabaseConfig, DerivesServiceAddressesByAppendingPathComponents)
{
    // The base has no trailing slash, so each expected address is the base plus "/auth/v1",
    // "/rest/v1" or "/functions/v1" with a single separator.
    const SupabaseConfig config(QUrl(QStringLiteral("https://abc.example.co")), QStringLiteral("anon"));
    EXPECT_EQ(config.authURL(), QUrl(QStringLiteral("https://abc.example.co/auth/v1")));
    EXPECT_EQ(config.restURL(), QUrl(QStringLiteral("https://abc.example.co/rest/v1")));
    EXPECT_EQ(config.functionsURL(), QUrl(QStringLiteral("https://abc.example.co/functions/v1")));
}

TEST(SupabaseConfig, ProductionIsHttpsFromTheBuild)
{
    // Without the override variables this is the build-time value (read once, on first use).
    qunsetenv("FERROW_BACKEND_URL");
    qunsetenv("FERROW_BACKEND_ANON_KEY");
    EXPECT_EQ(SupabaseConfig::production().url().scheme(), QStringLiteral("https"));
    // Comparing addresses rather than values shows that production() hands back the same object on
    // every call.
    EXPECT_EQ(&SupabaseConfig::production(), &SupabaseConfig::production());
}

TEST(SupabaseConfig, OverrideNeedsHttpsExceptOnLoopbackAndAKey)
{
    struct Case {
        const char *url;
        const char *key;
        bool accepted;
    };
    const Case cases[] = {
        {"https://other.example.co", "k", true},
        {"https://other.example.co/", "k", true},
        {"http://127.0.0.1:54321", "k", true},
        {"http://localhost:54321", "k", true},
        {"http://[::1]:54321", "k", true},
        {"http://other.example.co", "k", false},
        {"http://127.0.0.1.example.co", "k", false},
        {"ftp://127.0.0.1", "k", false},
        {"https://other.example.co/rest", "k", false},
        {"https://other.example.co?x=1", "k", false},
        {"https://other.example.co", "", false},
        {"not a url", "k", false},
        {"", "k", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const auto config = SupabaseConfig::fromOverride(QString::fromLatin1(c.url), QString::fromLatin1(c.key));
        ASSERT_EQ(config.has_value(), c.accepted);
        if (config) {
            // This holds for the trailing-slash case too, so appending a service path never yields
            // a doubled slash.
            EXPECT_TRUE(config->url().path().isEmpty());
            EXPECT_EQ(config->anonKey(), QString::fromLatin1(c.key));
        }
    }
}
