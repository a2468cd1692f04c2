#pragma once

#include "sync/Account.h"

#include <QStringList>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace ferrow {

// An account with scripted outcomes and no backend. It records every call in `calls`
// ("signIn <email> <password>", "restore", ...), reaches the next stage on the right secret
// and otherwise publishes the error a real one would. Account actions clear the error and
// are busy while they run, like the real ones; with `holdNextCall` set, the next action
// waits for release() before it finishes. Tests may assign any published state directly.
class FakeAccount final : public Account {
public:
    using Account::setBusy;
    using Account::setEmail;
    using Account::setErrorMessage;
    using Account::setLastSyncedAt;
    using Account::setLive;
    using Account::setRecoveryKeyToShow;
    using Account::setStage;
    using Account::setSyncState;

    QStringList calls;
    QString password = QStringLiteral("hunter22");
    QString passphrase = QStringLiteral("correct horse");
    QString recoveryKey = QString(52, QLatin1Char('A'));
    std::optional<QString> signUpError; // e.g. the confirmation mail is pending
    bool resetSucceeds = true;
    bool deleteFails = false;
    bool holdNextCall = false;

    // How often the operation named `name` was called.
    int callCount(QStringView name) const
    {
        return int(std::count_if(calls.cbegin(), calls.cend(), [name](const QString &call) {
            return call.section(QLatin1Char(' '), 0, 0) == name;
        }));
    }

    // Lets the held action finish.
    void release()
    {
        if (auto held = std::exchange(m_held, {}))
            held.resume();
    }

    QCoro::Task<> restore() override
    {
        calls.append(QStringLiteral("restore"));
        co_return;
    }
    QCoro::Task<> signIn(QString email, QString pass) override
    {
        co_await begin(QStringLiteral("signIn ") + email + QLatin1Char(' ') + pass);
        if (pass == password) {
            setEmail(email);
            setStage(Stage::needsPassphrase);
        } else {
            setErrorMessage(QStringLiteral("Invalid login credentials"));
        }
        setBusy(false);
    }
    QCoro::Task<> signUp(QString email, QString pass) override
    {
        co_await begin(QStringLiteral("signUp ") + email + QLatin1Char(' ') + pass);
        if (signUpError) {
            setErrorMessage(signUpError);
        } else {
            setEmail(email);
            setStage(Stage::needsPassphrase);
        }
        setBusy(false);
    }
    QCoro::Task<> usePassphrase(QString text, bool isNewAccount) override
    {
        co_await begin(QStringLiteral("usePassphrase ") + text +
                       (isNewAccount ? QStringLiteral(" new") : QStringLiteral(" existing")));
        if (text == passphrase) {
            setStage(Stage::ready);
            if (isNewAccount)
                setRecoveryKeyToShow(recoveryKey);
        } else {
            setErrorMessage(QStringLiteral("That passphrase does not unlock this account."));
        }
        setBusy(false);
    }
    QCoro::Task<> useRecoveryKey(QString text) override
    {
        co_await begin(QStringLiteral("useRecoveryKey ") + text);
        if (text == recoveryKey)
            setStage(Stage::ready);
        else
            setErrorMessage(QStringLiteral("That recovery key does not unlock this account."));
        setBusy(false);
    }
    QCoro::Task<> signOut() override
    {
        calls.append(QStringLiteral("signOut"));
        becomeSignedOut();
        co_return;
    }
    QCoro::Task<> deleteAccount() override
    {
        co_await begin(QStringLiteral("deleteAccount"));
        if (deleteFails)
            setErrorMessage(QStringLiteral("Could not reach the server: offline"));
        setBusy(false);
        if (!deleteFails)
            becomeSignedOut();
    }
    QCoro::Task<bool> sendPasswordReset(QString email) override
    {
        co_await begin(QStringLiteral("sendPasswordReset ") + email);
        if (!resetSucceeds)
            setErrorMessage(QStringLiteral("Enter the email address you signed up with."));
        setBusy(false);
        co_return resetSucceeds;
    }
    QCoro::Task<> sync() override
    {
        calls.append(QStringLiteral("sync"));
        co_return;
    }
    QCoro::Task<> syncAfterLocalChange() override
    {
        calls.append(QStringLiteral("syncAfterLocalChange"));
        co_return;
    }
    QCoro::Task<> appBecameActive() override
    {
        calls.append(QStringLiteral("appBecameActive"));
        co_return;
    }

private:
    // Suspends the action until release().
    struct Hold {
        FakeAccount &account;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> action) noexcept { account.m_held = action; }
        void await_resume() const noexcept {}
    };

    void becomeSignedOut()
    {
        setStage(Stage::signedOut);
        setEmail(std::nullopt);
        setSyncState(SyncState::signedOut());
    }

    QCoro::Task<> begin(const QString &call)
    {
        calls.append(call);
        setErrorMessage(std::nullopt);
        setBusy(true);
        if (std::exchange(holdNextCall, false))
            co_await Hold{*this};
    }

    std::coroutine_handle<> m_held;
};

} // namespace ferrow
