/*
 * Table tests for the rules behind the account form: when sign-in and passphrase submission are
 * allowed, the sync status text, and the sign-up consent text with or without links. Each row
 * names its case in SCOPED_TRACE, so a failure says which row broke.
 */
#include "settings/AccountRules.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace ferrow {
namespace {

using AccountRules::PassphraseForm;

// One emoji outside the Basic Multilingual Plane, two UTF-16 code units long.
const QString kEmoji = QStringLiteral("\U0001F600");

TEST(AccountRules, SignInNeedsAnEmailAndSixCharacters)
{
    const struct {
        const char *name;
        QString email;
        QString password;
        bool expected;
    } rows[] = {
        {"five characters", QStringLiteral("a@b.c"), QStringLiteral("12345"), false},
        {"six characters", QStringLiteral("a@b.c"), QStringLiteral("123456"), true},
        {"six emoji", QStringLiteral("a@b.c"), kEmoji.repeated(6), true},
        {"five emoji (ten code units)", QStringLiteral("a@b.c"), kEmoji.repeated(5), false},
        {"blank e-mail counts", QStringLiteral("   "), QStringLiteral("123456"), true},
        {"no e-mail", QString(), QStringLiteral("123456"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountRules::canSignIn(row.email, row.password), row.expected);
    }
}

TEST(AccountRules, PassphraseSubmitRules)
{
    // The two spellings below look the same but differ in code points: é as one code point, or e
    // plus a combining accent.
    const QString eight = QStringLiteral("abcdefgh");
    const QString precomposed = QStringLiteral("caf\u00e9 au lait");
    const QString decomposed = QStringLiteral("cafe\u0301 au lait");
    const struct {
        const char *name;
        PassphraseForm form;
        bool expected;
    } rows[] = {
        {"existing, seven", {QStringLiteral("abcdefg"), {}, false, false, {}}, false},
        {"existing, eight, confirmation ignored", {eight, QStringLiteral("x"), false, false, {}}, true},
        {"new, empty confirmation", {eight, {}, true, false, {}}, false},
        {"new, trailing space", {eight, eight + QLatin1Char(' '), true, false, {}}, false},
        {"new, equal", {eight, eight, true, false, {}}, true},
        // The key comes from the exact text: an equivalent spelling must not confirm it.
        {"new, other normalisation", {precomposed, decomposed, true, false, {}}, false},
        {"recovery, 51", {{}, {}, true, true, QString(51, QLatin1Char('A'))}, false},
        {"recovery, 52 of anything", {{}, {}, true, true, QString(52, QLatin1Char('-'))}, true},
        {"recovery, CRLF is one character", {{}, {}, true, true, QString(50, QLatin1Char('A')) + QStringLiteral("\r\n")}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountRules::canSubmit(row.form), row.expected);
    }
}

TEST(AccountRules, SyncStatusTexts)
{
    EXPECT_EQ(AccountRules::syncStatusText(SyncState::idle(), true), QStringLiteral("Up to date, live"));
    EXPECT_EQ(AccountRules::syncStatusText(SyncState::idle(), false), QStringLiteral("Up to date"));
    EXPECT_EQ(AccountRules::syncStatusText(SyncState::syncing(), true), QStringLiteral("Syncing..."));
    EXPECT_EQ(AccountRules::syncStatusText(SyncState::signedOut(), false), QStringLiteral("Signed out"));
    // A failed state shows its own message unchanged.
    EXPECT_EQ(AccountRules::syncStatusText(SyncState::failed(QStringLiteral("Request failed (HTTP 500).")), false),
              QStringLiteral("Request failed (HTTP 500)."));
}

TEST(AccountRules, ConsentLinksOurPagesOrFallsBackToPlainText)
{
    const auto linked = AccountRules::signUpConsentText(QUrl(QStringLiteral("https://example.org/terms")),
                                                        QUrl(QStringLiteral("https://example.org/privacy?a=1&b=\"2\"")));
    EXPECT_TRUE(linked.hasLinks);
    EXPECT_TRUE(linked.text.contains(QStringLiteral("<a href=\"https://example.org/terms\">Terms</a>")));
    // In the link, & is escaped as &amp; and the quotes are percent-encoded as %22, so the query
    // cannot break the href attribute.
    EXPECT_TRUE(linked.text.contains(QStringLiteral("privacy?a=1&amp;b=%222%22\">Privacy Policy</a>")));

    // An empty Terms link alone makes the whole text plain, even with a valid privacy link.
    const auto plain = AccountRules::signUpConsentText(QUrl(), QUrl(QStringLiteral("https://example.org/privacy")));
    EXPECT_FALSE(plain.hasLinks);
    EXPECT_EQ(plain.text, QStringLiteral("By creating an account you agree to the Terms and the Privacy Policy."));
}

} // namespace
} // namespace ferrow
