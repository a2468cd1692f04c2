#include "sync/AccountController.h"
#include "sync/AccountControllerBackend.h"

#include "backend/NetworkSession.h"
#include "backend/SupabaseAuth.h"
#include "store/AppDatabase.h"
#include "support/Brand.h"
#include "support/Log.h"
#include "sync/AccountError.h"
#include "sync/KeyDerivation.h"
#include "sync/PoolTask.h"
#include "sync/ProfileService.h"
#include "sync/RecoveryKey.h"
#include "sync/SyncEngine.h"
#include "sync/SyncScheduler.h"

#include <QPointer>

namespace ferrow {

namespace {

QByteArray keyBytes(const MasterKey &key)
{
    const auto bytes = key.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

AccountController::AccountController(Services services, QObject *parent) : Account(parent)
{
    Q_ASSERT(services.database && services.auth && services.network);
    m_backend = std::make_unique<Backend>(std::move(services), this);
    syncOnPushRetries();
}

AccountController::~AccountController()
{
    if (m_backend->realtime) {
        m_backend->realtime->disconnect(this);
        m_backend->realtime->stop();
        delete m_backend->realtime;
    }
}

SyncEngine &AccountController::engine() const
{
    return *m_backend->engine;
}

void AccountController::beginAction()
{
    setBusy(true);
    setErrorMessage(std::nullopt);
}

QCoro::Task<bool> AccountController::finishAction(QCoro::Task<> action)
{
    QPointer self(this);
    bool succeeded = true;
    try {
        co_await action;
    } catch (const std::exception &failure) { // a Failure's what() is its description
        succeeded = false;
        if (self) {
            const QString description = QString::fromUtf8(failure.what());
            setErrorMessage(description);
            qCCritical(log::account).noquote() << QStringLiteral("Account action failed: %1").arg(description);
        }
    }
    if (self)
        setBusy(false);
    co_return succeeded;
}

QCoro::Task<> AccountController::restore()
{
    Backend &b = *m_backend;
    if (!b.auth || !b.auth->isSignedIn()) {
        setStage(Stage::signedOut);
        co_return;
    }
    setEmail(b.auth->email());
    std::optional<MasterKey> key;
    try {
        if (const auto raw = b.vault.loadRaw())
            key = MasterKey::fromBytes(*raw); // anything but 32 bytes is no key
    } catch (const KeyVault::Failure &) {
        // A locked or missing secret store: the user simply sees the passphrase step.
    }
    if (!key) {
        setStage(Stage::needsPassphrase);
        co_return;
    }
    if (const auto userID = b.auth->userID()) {
        QPointer self(this);
        const quint64 session = m_session;
        const ProfileService::Verdict verdict = co_await checkStoredKey(*key, *userID, session);
        // Signed in or out meanwhile: this key and its answer belong to a session that is gone,
        // and a check that failed then says nothing about being offline.
        if (!self || sessionMoved(session))
            co_return;
        if (verdict == ProfileService::Verdict::wrong) {
            b.vault.clear();
            setStage(Stage::needsPassphrase);
            setErrorMessage(AccountError::wrongPassphrase().description());
            co_return;
        }
        if (verdict == ProfileService::Verdict::unopened)
            setErrorMessage(AccountError::someClipsUnreadable());
    }
    co_await becomeReady(std::move(*key));
}

// The stored key passed a check before it was stored, and the account's key never changes:
// only a stored check that differs condemns it. Clips that do not open under it are damaged,
// so the key gives the account its check back. Offline, the stored key still unlocks.
QCoro::Task<ProfileService::Verdict> AccountController::checkStoredKey(const MasterKey &key, QString userID,
                                                                       quint64 session)
{
    QPointer self(this);
    const ProfileService profiles = m_backend->profiles;
    try {
        const ProfileService::Verdict verdict = co_await profiles.verify(key, userID);
        // Nothing is written for a session left meanwhile; the caller drops the answer.
        if (verdict != ProfileService::Verdict::unopened || !self || sessionMoved(session))
            co_return verdict;
        if (co_await profiles.adopt(key, userID) == ProfileService::Verdict::wrong)
            co_return ProfileService::Verdict::wrong;
    } catch (const std::exception &) {
        co_return ProfileService::Verdict::accepted;
    }
    co_return ProfileService::Verdict::unopened;
}

QCoro::Task<> AccountController::becomeReady(MasterKey key)
{
    m_backend->engine->setMasterKey(std::move(key));
    setStage(Stage::ready);
    startPeriodicSync();
    co_await sync();
}

QCoro::Task<> AccountController::signUp(QString email, QString password)
{
    beginAction();
    co_await finishAction(startSession(email, password, true));
}

QCoro::Task<> AccountController::signIn(QString email, QString password)
{
    beginAction();
    co_await finishAction(startSession(email, password, false));
}

QCoro::Task<> AccountController::startSession(QString email, QString password, bool isNewAccount)
{
    QPointer self(this);
    QPointer auth = m_backend->auth;
    if (!auth)
        throw SupabaseAuth::Failure::notSignedIn();
    // Whatever is still under way for the session held until now must not land in the new one.
    moveSession();
    std::optional<QString> notice;
    try {
        if (isNewAccount)
            co_await auth->signUp(email, password);
        else
            co_await auth->signIn(email, password);
    } catch (const KeyVault::Failure &failure) {
        // The service accepted the sign-in and this run holds the session; only the keyring
        // could not keep it for the next start.
        notice = AccountError::sessionNotKept(failure.description());
    }
    if (!self)
        co_return;
    moveSession();
    setEmail(email);
    setStage(Stage::needsPassphrase);
    if (notice)
        setErrorMessage(notice);
}

QCoro::Task<> AccountController::usePassphrase(QString passphrase, bool isNewAccount)
{
    beginAction();
    co_await finishAction(unlock(passphrase, std::nullopt, isNewAccount));
}

QCoro::Task<> AccountController::useRecoveryKey(QString text)
{
    beginAction();
    co_await finishAction(unlock(QString(), text, false));
}

// Both unlocks: the key from a passphrase (derived off the main thread) or from a recovery
// key, the key check, then the secret store, the engine and the first sync. The key check is
// the last step that can fail, so a failed unlock leaves no key behind; a keyring that cannot
// keep the key only means the passphrase is asked again later. A sign-in or sign-out while the
// unlock waits drops it, answers and failures alike.
QCoro::Task<> AccountController::unlock(QString passphrase, std::optional<QString> recoveryText, bool isNewAccount)
{
    const quint64 session = m_session;
    co_await withinSession(unlockSteps(passphrase, recoveryText, isNewAccount, session), session);
}

QCoro::Task<> AccountController::withinSession(QCoro::Task<> step, quint64 session)
{
    QPointer self(this);
    try {
        co_await step;
    } catch (const std::exception &) {
        // A failure of a session that was left meanwhile is no failure of the current one.
        if (self && !sessionMoved(session))
            throw;
    }
}

QCoro::Task<> AccountController::unlockSteps(QString passphrase, std::optional<QString> recoveryText,
                                             bool isNewAccount, quint64 session)
{
    QPointer self(this);
    Backend &b = *m_backend;
    std::optional<MasterKey> key;
    if (recoveryText)
        key = RecoveryKey::decode(*recoveryText);
    const std::optional<QString> userID = b.auth ? b.auth->userID() : std::nullopt;
    if (!userID)
        throw SupabaseAuth::Failure::notSignedIn();
    if (!key) {
        const QByteArray salt = co_await b.profiles.ensureSalt(*userID);
        if (!self || sessionMoved(session))
            co_return;
        PoolJob<std::optional<MasterKey>> derivation(QThreadPool::globalInstance(), [passphrase, salt] {
            return std::optional<MasterKey>(KeyDerivation::masterKey(passphrase, salt));
        });
        co_await derivation.future;
        key = derivation.take();
        if (!self || sessionMoved(session))
            co_return;
    }
    const ProfileService::Verdict verdict = co_await b.profiles.verify(*key, *userID);
    if (!self || sessionMoved(session))
        co_return;
    if (verdict != ProfileService::Verdict::accepted)
        throw AccountError::wrongPassphrase();
    keepKey(*key);
    if (isNewAccount)
        setRecoveryKeyToShow(RecoveryKey::encode(*key));
    co_await becomeReady(std::move(*key));
}

// The key has passed the check, so sync runs whatever the keyring does with it; the user
// hears when the next start or login will ask for the passphrase again.
void AccountController::keepKey(const MasterKey &key)
{
    try {
        if (m_backend->vault.storeRaw(keyBytes(key)) == KeyVault::Kept::untilLogout)
            setErrorMessage(AccountError::keyKeptUntilLogout());
    } catch (const KeyVault::Failure &failure) {
        qCWarning(log::account).noquote()
            << QStringLiteral("The master key was not stored: %1").arg(failure.description());
        setErrorMessage(AccountError::keyNotKept(failure.description()));
    }
}

QCoro::Task<> AccountController::signOut()
{
    Backend &b = *m_backend;
    moveSession();
    if (b.auth)
        b.auth->signOut();
    b.vault.clear();
    b.engine->setMasterKey(std::nullopt); // a running cycle writes nothing from here on
    b.syncTimer.reset();
    stopLive();
    setStage(Stage::signedOut);
    setEmail(std::nullopt);
    setSyncState(SyncState::signedOut());
    // After the running cycle, so none of its late writes lands on the detached history.
    co_await b.engine->detachFromAccount();
}

QCoro::Task<> AccountController::deleteAccount()
{
    QPointer self(this);
    // Answers for the account being deleted (a sync finding its session refused) are stale.
    moveSession();
    const quint64 session = m_session;
    beginAction();
    const bool deleted = co_await finishAction(withinSession(callDeleteAccount(), session));
    // Signed in or out meanwhile: the answer belongs to the account left behind.
    if (!self || !deleted || sessionMoved(session))
        co_return;
    setErrorMessage(std::nullopt); // not "signed out by the server": the user asked for it
    co_await signOut();
}

QCoro::Task<> AccountController::callDeleteAccount()
{
    QPointer auth = m_backend->auth;
    if (!auth)
        throw SupabaseAuth::Failure::notSignedIn();
    co_await auth->invokeFunction(QStringLiteral("delete-account"), {});
}

QCoro::Task<> AccountController::callPasswordReset(QString email)
{
    QPointer auth = m_backend->auth;
    if (!auth)
        throw SupabaseAuth::Failure::notSignedIn();
    co_await auth->sendPasswordReset(email, Brand::appendingPathComponent(Brand::siteURL(), QStringLiteral("reset.html")));
}

QCoro::Task<bool> AccountController::sendPasswordReset(QString email)
{
    const QString trimmed = email.trimmed();
    if (!trimmed.contains(QLatin1Char('@'))) {
        setErrorMessage(QStringLiteral("Enter the email address you signed up with."));
        co_return false;
    }
    beginAction();
    co_return co_await finishAction(callPasswordReset(trimmed));
}

} // namespace ferrow
