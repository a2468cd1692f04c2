/*
 * Each operation of this fake first awaits begin(), which logs the call, clears the error, sets
 * busy and, for a held call, waits for the `released` signal. It then compares its argument with
 * the fake's fields to set the next stage and email or an error, and end() clears busy. The using
 * declarations expose the base class's protected setters, so tests can also push stage, key or
 * sync state directly. holdNextCall applies to one call only.
 */
#pragma once

#include "sync/AccountController.h"

#include <QCoroSignal>
#include <QStringList>

namespace ferrow::test {

// An account controller with scripted outcomes: it records every call, reaches the next
// stage on the right secret and otherwise publishes the error a real one would. With
// `holdNextCall` set, the next operation waits for release() before it finishes.
class FakeAccountController final : public AccountController {
    Q_OBJECT
public:
    using AccountController::setBusy;
    using AccountController::setEmail;
    using AccountController::setErrorMessage;
    using AccountController::setLastSyncedAt;
    using AccountController::setLive;
    using AccountController::setRecoveryKeyToShow;
    using AccountController::setStage;
    using AccountController::setSyncState;

    FakeAccountController() : AccountController(nullptr) {}

    // Each entry is the operation name and its arguments joined by spaces, for example
    // "usePassphrase correct horse new".
    QStringList calls;
    QString password = QStringLiteral("hunter22");
    QString passphrase = QStringLiteral("correct horse");
    // 52 characters, the length the recovery rules accept.
    QString recoveryKey = QString(52, QLatin1Char('A'));
    std::optional<QString> signUpError; // e.g. the confirmation mail is pending
    bool resetSucceeds = true;
    bool deleteFails = false;
    bool holdNextCall = false;

    // Resumes the call held in begin(); with no call waiting, the signal changes nothing.
    void release() { Q_EMIT released(); }

    QCoro::Task<> signIn(QString email, QString pass) override
    {
        co_await begin(QStringLiteral("signIn ") + email + QLatin1Char(' ') + pass);
        if (pass == password) {
            setEmail(email);
            // Only the matching password moves on; any other password sets the error and leaves
            // the stage as it was.
            setStage(Stage::needsPassphrase);
        } else {
            setErrorMessage(QStringLiteral("Invalid login credentials"));
        }
        end();
    }
    QCoro::Task<> signUp(QString email, QString pass) override
    {
        co_await begin(QStringLiteral("signUp ") + email + QLatin1Char(' ') + pass);
        if (signUpError) {
            // When set, sign-up fails with this message and the stage is unchanged.
            setErrorMessage(signUpError);
        } else {
            setEmail(email);
            setStage(Stage::needsPassphrase);
        }
        end();
    }
    QCoro::Task<> usePassphrase(QString text, bool isNewAccount) override
    {
        co_await begin(QStringLiteral("usePassphrase ") + text + (isNewAccount ? QStringLiteral(" new") : QStringLiteral(" existing")));
        if (text == passphrase) {
            setStage(Stage::ready);
            // A recovery key is published only for a new account's passphrase.
            if (isNewAccount)
                setRecoveryKeyToShow(recoveryKey);
        } else {
            setErrorMessage(QStringLiteral("That passphrase does not unlock this account."));
        }
        end();
    }
    QCoro::Task<> useRecoveryKey(QString text) override
    {
        co_await begin(QStringLiteral("useRecoveryKey ") + text);
        if (text == recoveryKey)
            setStage(Stage::ready);
        else
            setErrorMessage(QStringLiteral("That recovery key does not unlock this account."));
        end();
    }
    QCoro::Task<> signOut() override
    {
        co_await begin(QStringLiteral("signOut"));
        // Email and stage are both reset, so observers see a signed-out account with no address.
        setEmail(std::nullopt);
        setStage(Stage::signedOut);
        end();
    }
    QCoro::Task<> deleteAccount() override
    {
        co_await begin(QStringLiteral("deleteAccount"));
        if (deleteFails) {
            setErrorMessage(QStringLiteral("Could not reach the server: offline"));
        } else {
            setEmail(std::nullopt);
            setStage(Stage::signedOut);
        }
        end();
    }
    QCoro::Task<bool> sendPasswordReset(QString email) override
    {
        co_await begin(QStringLiteral("sendPasswordReset ") + email);
        if (!resetSucceeds)
            setErrorMessage(QStringLiteral("Enter the email address you signed up with."));
        end();
        // Reports the outcome to the caller; the error was set only on failure.
        co_return resetSucceeds;
    }
    QCoro::Task<> sync() override
    {
        // Only logs the call and toggles busy.
        co_await begin(QStringLiteral("sync"));
        end();
    }

Q_SIGNALS:
    void released();

private:
    // Like the real controller: the error clears and busy is set when an action starts.
    QCoro::Task<> begin(const QString &call)
    {
        calls.append(call);
        // The error is cleared and busy is set before any hold, so a held call leaves the
        // controller busy until released.
        setErrorMessage(std::nullopt);
        setBusy(true);
        if (holdNextCall) {
            // Cleared before waiting, so only this call is held.
            holdNextCall = false;
            co_await qCoro(this, &FakeAccountController::released);
        }
    }
    void end() { setBusy(false); }
};

} // namespace ferrow::test
