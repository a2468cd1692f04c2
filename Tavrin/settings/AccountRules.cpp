/*
 * Implements the account pane's input checks and status wording as functions with no state of
 * their own. Lengths are measured with GraphemeBreaks. The consent sentence turns an address into
 * a link only for a valid http or https URL, and otherwise falls back to a plain sentence.
 */
#include "settings/AccountRules.h"

#include "support/Brand.h"
#include "support/GraphemeBreaks.h"

#include <QUrl>

namespace ferrow::AccountRules {

qsizetype graphemeCount(const QString &text)
{
    return GraphemeBreaks::count(text);
}

bool canSignIn(const QString &email, const QString &password)
{
    // A single space counts as an e-mail; the password needs at least six user-perceived
    // characters, whatever its UTF-16 length.
    return !email.isEmpty() && graphemeCount(password) >= kMinPasswordLength;
}

bool canSubmit(const PassphraseForm &form)
{
    // In recovery-key mode the passphrase and confirmation are not looked at.
    if (form.usingRecoveryKey)
        return graphemeCount(form.recoveryKey) >= kMinRecoveryKeyLength;
    if (graphemeCount(form.passphrase) < kMinPassphraseLength)
        return false;
    // An existing account needs no confirmation; a new one needs exact QString equality, so
    // "abcdefgh" against "abcdefgh " fails.
    return !form.isNewAccount || form.passphrase == form.confirmation;
}

QString syncStatusText(const SyncState &state, bool isLive)
{
    switch (state.kind()) {
    case SyncState::Kind::idle:
        return isLive ? QStringLiteral("Up to date, live") : QStringLiteral("Up to date");
    case SyncState::Kind::syncing:
        return QStringLiteral("Syncing...");
    case SyncState::Kind::signedOut:
        return QStringLiteral("Signed out");
    case SyncState::Kind::failed:
        return state.message();
    }
    // Reached only when kind() holds a value outside the listed enumerators; the row then shows
    // nothing.
    return {};
}

ConsentText signUpConsentText()
{
    return signUpConsentText(Brand::termsURL(), Brand::privacyURL());
}

ConsentText signUpConsentText(const QUrl &terms, const QUrl &privacy)
{
    auto usable = [](const QUrl &url) {
        // Rejects relative or malformed URLs and every scheme other than http and https, such as
        // mailto or javascript.
        return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    };
    if (!usable(terms) || !usable(privacy))
        return {QStringLiteral("By creating an account you agree to the Terms and the Privacy Policy."), false};
    auto link = [](const QUrl &url, const QString &text) -> QString {
        // The encoded URL is HTML-escaped so a quote or ampersand cannot end the href attribute
        // early; the link texts are fixed literals.
        return QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped() +
               QStringLiteral("\">") + text + QStringLiteral("</a>");
    };
    return {QStringLiteral("By creating an account you agree to the ") + link(terms, QStringLiteral("Terms")) +
                QStringLiteral(" and the ") + link(privacy, QStringLiteral("Privacy Policy")) + QLatin1Char('.'),
            true};
}

} // namespace ferrow::AccountRules
