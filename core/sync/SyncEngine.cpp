#include "sync/SyncEngine.h"

#include "backend/SupabaseAuth.h"
#include "db/DatabaseWriter.h"
#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "store/PushedRow.h"
#include "store/SyncStateRepository.h"
#include "support/Log.h"
#include "sync/PoolTask.h"

#include <QCoroSignal>
#include <QJsonValue>
#include <QSet>

#include <exception>

namespace ferrow {

namespace {

const QString itemsTable = QStringLiteral("items");
const QString foldersTable = QStringLiteral("folders");

// The revision the server gave a row, as the cursor text the next pull starts after.
std::optional<QString> revisionOf(const SupabaseREST::Row &row)
{
    const QJsonValue value = row.value(QLatin1String("revision"));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    return QString::number(static_cast<qint64>(number));
}

// A stored cursor is a revision; anything else (an older build's timestamp cursor, a
// damaged value) means "from the start", which newer-wins makes harmless.
std::optional<QString> validCursor(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty() || stored->size() > 18)
        return std::nullopt;
    for (const QChar c : *stored) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return stored;
}

SupabaseREST::Query pageQuery(const std::optional<QString> &cursor, int pageSize)
{
    SupabaseREST::Query query{{QStringLiteral("select"), QStringLiteral("*")},
                              {QStringLiteral("order"), QStringLiteral("revision.asc")},
                              {QStringLiteral("limit"), QString::number(pageSize)}};
    if (cursor)
        query.insert(QStringLiteral("revision"), QStringLiteral("gt.") + *cursor);
    return query;
}

// Whether a row of the page names a pinboard this history does not hold, live or deleted.
bool namesUnknownFolder(const AppDatabase &database, const QList<SupabaseREST::Row> &page)
{
    QSet<QString> named;
    for (const auto &row : page) {
        const QJsonValue folderID = row.value(QLatin1String("folder_id"));
        if (folderID.isString())
            named.insert(folderID.toString());
    }
    if (named.isEmpty())
        return false;
    return database.writer().read([&](Connection &db) {
        for (const QString &id : std::as_const(named)) {
            if (!ItemRepository::validFolderID(id, db))
                return true;
        }
        return false;
    });
}

bool travels(ContentType type) { return type == ContentType::Text || type == ContentType::RichText; }

// Rough size of a row in the request body: the sealed text dominates.
qint64 rowBytes(const SupabaseREST::Row &row, const QString &sealedKey)
{
    return row.value(sealedKey).toString().size() + 400;
}

// The engine was destroyed while a step of its cycle waited; the step's continuation must
// not touch it. QCoro cannot cancel a coroutine, so each step checks after every wait.
struct EngineGone {};

void requireAlive(const QPointer<SyncEngine> &self)
{
    if (!self)
        throw EngineGone();
}

} // namespace

// The account moved on (sign-out or a new key) while this cycle ran: its results are dropped.
class SyncEngine::Superseded : public std::exception {
public:
    const char *what() const noexcept override { return "superseded by an account change"; }
};

struct SyncEngine::Cycle {
    std::shared_ptr<const MasterKey> key;
    QString userID;
    quint64 epoch = 0;
    std::shared_ptr<std::atomic<quint64>> currentEpoch;

    // Called on the worker right before every database write.
    void guard() const
    {
        if (currentEpoch->load() != epoch)
            throw Superseded();
    }
};

SyncEngine::Failure::Failure(qint64 count, QString description) : ferrow::Failure(std::move(description)), m_count(count)
{
}

SyncEngine::Failure SyncEngine::Failure::cannotDecrypt(qint64 count)
{
    return Failure(count, QString::number(count) + QStringLiteral(" items from your other devices could not be decrypted. ")
                              + QStringLiteral("This almost always means a different passphrase was entered on this device. ")
                              + QStringLiteral("Sign out and unlock again."));
}

SyncEngine::SyncEngine(AppDatabase database, SupabaseAuth *auth, SupabaseREST rest, QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_auth(auth), m_rest(std::move(rest))
{
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("SyncEngine"));
}

SyncEngine::~SyncEngine()
{
    ++*m_epoch; // a job still queued writes nothing
    m_worker.waitForDone();
}

void SyncEngine::setMasterKey(std::optional<MasterKey> key)
{
    m_key = key ? std::make_shared<const MasterKey>(std::move(*key)) : nullptr;
    ++*m_epoch;
}

QCoro::Task<SyncEngine::State> SyncEngine::syncNow()
{
    if (m_running) {
        m_rerun = true;
        co_return m_state;
    }
    QPointer<SyncEngine> self(this);
    m_running = true;
    co_await runLoop();
    if (!self)
        co_return State::signedOut();
    m_running = false;
    co_return m_state;
}

QCoro::Task<> SyncEngine::runLoop()
{
    QPointer<SyncEngine> self(this);
    do {
        m_rerun = false;
        if (m_detachPending) {
            co_await runDetach();
            if (!self)
                co_return;
        }
        const State state = co_await runCycle();
        if (!self)
            co_return;
        m_state = state;
        ++m_cycles;
    } while (m_rerun);
    if (m_detachPending)
        co_await runDetach();
}

QCoro::Task<> SyncEngine::detachFromAccount()
{
    m_detachPending = true;
    QPointer<SyncEngine> self(this);
    if (m_running) {
        co_await qCoro(this, &SyncEngine::detached);
        co_return;
    }
    m_running = true;
    co_await runDetach();
    if (self && m_rerun)
        co_await runLoop();
    if (self)
        m_running = false;
}

QCoro::Task<> SyncEngine::runDetach()
{
    m_detachPending = false;
    QPointer<SyncEngine> self(this);
    PoolJob<void> detach(&m_worker, [database = m_database] {
        try {
            database.syncState().detachFromAccount();
        } catch (const std::exception &error) {
            qCWarning(log::sync).noquote() << "Detaching the local history failed:" << QString::fromUtf8(error.what());
        }
    });
    co_await detach.future;
    detach.take();
    if (self)
        Q_EMIT detached();
}

QCoro::Task<SyncEngine::State> SyncEngine::runCycle()
{
    if (!m_auth || !m_auth->isSignedIn()) {
        m_state = State::signedOut();
        co_return m_state;
    }
    if (!m_key) {
        m_state = State::failed(QStringLiteral("Enter your passphrase to start syncing."));
        co_return m_state;
    }
    const std::optional<QString> userID = m_auth->userID();
    if (!userID) {
        m_state = State::signedOut();
        co_return m_state;
    }
    m_state = State::syncing();

    Cycle cycle{m_key, *userID, m_epoch->load(), m_epoch};
    QPointer<SyncEngine> self(this);
    try {
        co_await pushFolders(cycle);
        requireAlive(self);
        co_await push(cycle);
        requireAlive(self);
        co_await pullFolders(cycle);
        requireAlive(self);
        const qint64 merged = co_await pull(cycle);
        requireAlive(self);
        if (merged > 0) {
            co_await push(cycle);
            requireAlive(self);
        }
        // Overtaken after its last write: still no success of the account it started in.
        cycle.guard();
        co_return State::idle();
    } catch (const EngineGone &) {
        co_return State::signedOut(); // nothing of the engine may be touched
    } catch (const Superseded &) {
        // Let the next cycle judge the new account state.
        if (self)
            m_rerun = true;
        co_return State::syncing();
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        qCCritical(log::sync).noquote() << QStringLiteral("Sync failed: %1").arg(description);
        co_return State::failed(description);
    }
}

QCoro::Task<> SyncEngine::pushFolders(Cycle &cycle)
{
    QPointer<SyncEngine> self(this);
    struct Batch {
        QByteArray body;
        QList<PushedRow> pushed;
    };
    PoolJob<Batch> collect(&m_worker, [database = m_database, cycle] {
        Batch batch;
        QList<Row> rows;
        for (const Folder &folder : database.folders().dirtyFolders()) {
            rows.append(folderRow(folder, *cycle.key, cycle.userID));
            batch.pushed.append({folder.id, folder.updatedAt});
        }
        if (!rows.isEmpty())
            batch.body = SupabaseREST::encodeRows(rows);
        return batch;
    });
    co_await collect.future;
    requireAlive(self);
    Batch batch = collect.take();
    if (batch.pushed.isEmpty())
        co_return;
    co_await m_rest.upsertBody(foldersTable, batch.body);
    requireAlive(self);
    PoolJob<void> clean(&m_worker, [database = m_database, cycle, pushed = batch.pushed] {
        cycle.guard();
        database.folders().markClean(pushed);
    });
    co_await clean.future;
    requireAlive(self);
    clean.take();
    qCInfo(log::sync, "Pushed %lld pinboards", static_cast<long long>(batch.pushed.size()));
}

QCoro::Task<> SyncEngine::push(Cycle &cycle)
{
    struct Batch {
        QByteArray body; // encoded here: a full batch is megabytes of JSON
        QList<PushedRow> pushed;
        QList<PushedRow> tooLarge;
        bool full = false;
    };
    const Limits limits = m_limits;
    QPointer<SyncEngine> self(this);
    PoolJob<Batch> collect(&m_worker, [database = m_database, cycle, limits] {
        Batch batch;
        const QList<ClipboardItem> dirty = database.items().dirtyItems(limits.pushBatch);
        batch.full = dirty.size() >= limits.pushBatch;
        qint64 bytes = 0;
        QList<Row> rows;
        for (const ClipboardItem &item : dirty) {
            Row row = itemRow(item, *cycle.key, cycle.userID);
            const qint64 size = rowBytes(row, QStringLiteral("ciphertext"));
            if (size > limits.requestBytes) {
                // Never fits a request: it would block every later push, so it stays local.
                qCWarning(log::sync, "Skipped a clip of %lld bytes: too large to sync", static_cast<long long>(item.byteSize));
                batch.tooLarge.append({item.id, item.updatedAt});
                continue;
            }
            if (bytes + size > limits.requestBytes) {
                batch.full = true; // the rest goes with the next cycle
                break;
            }
            bytes += size;
            rows.append(std::move(row));
            batch.pushed.append({item.id, item.updatedAt});
        }
        if (!rows.isEmpty())
            batch.body = SupabaseREST::encodeRows(rows);
        return batch;
    });
    co_await collect.future;
    requireAlive(self);
    Batch batch = collect.take();
    if (batch.pushed.isEmpty() && batch.tooLarge.isEmpty())
        co_return;
    if (!batch.pushed.isEmpty()) {
        co_await m_rest.upsertBody(itemsTable, batch.body);
        requireAlive(self);
    }
    PoolJob<void> clean(&m_worker, [database = m_database, cycle, cleared = batch.pushed + batch.tooLarge] {
        cycle.guard();
        database.items().markClean(cleared);
    });
    co_await clean.future;
    requireAlive(self);
    clean.take();
    if (!self)
        co_return;
    if (!batch.pushed.isEmpty())
        qCInfo(log::sync, "Pushed %lld items", static_cast<long long>(batch.pushed.size()));
    if (batch.full)
        m_rerun = true; // more dirty clips wait: keep going instead of waiting for the timer
}

QCoro::Task<> SyncEngine::pullFolders(Cycle &cycle)
{
    QPointer<SyncEngine> self(this);
    PoolJob<std::optional<QString>> cursorRead(&m_worker, [database = m_database] {
        return validCursor(database.syncState().lastFolderCursor());
    });
    co_await cursorRead.future;
    requireAlive(self);
    const auto cursor = cursorRead.take();
    const QByteArray body = co_await m_rest.getBody(foldersTable, pageQuery(cursor, m_limits.pageSize));
    requireAlive(self);
    PoolJob<QList<Row>> parse(&m_worker, [body] { return SupabaseREST::parseRows(body); });
    co_await parse.future;
    requireAlive(self);
    const QList<Row> page = parse.take();
    if (page.isEmpty())
        co_return;
    struct Result {
        qint64 applied = 0;
        std::optional<QString> cursor;
    };
    PoolJob<Result> apply(&m_worker, [database = m_database, cycle, page] {
        Result result;
        const FolderRepository folders = database.folders();
        for (const Row &row : page) {
            const auto folder = decodeFolder(row, *cycle.key);
            if (!folder)
                continue;
            cycle.guard();
            if (folders.applyFromServer(*folder))
                ++result.applied;
            if (auto revision = revisionOf(row))
                result.cursor = revision;
        }
        if (result.cursor) {
            cycle.guard();
            database.syncState().setLastFolderCursor(*result.cursor);
        }
        return result;
    });
    co_await apply.future;
    requireAlive(self);
    const Result result = apply.take();
    qCInfo(log::sync, "Pulled %lld pinboards, applied %lld", static_cast<long long>(page.size()),
           static_cast<long long>(result.applied));
    if (self && page.size() >= m_limits.pageSize && result.cursor != cursor)
        m_rerun = true;
}

QCoro::Task<qint64> SyncEngine::pull(Cycle &cycle)
{
    QPointer<SyncEngine> self(this);
    PoolJob<std::optional<QString>> cursorRead(&m_worker, [database = m_database] {
        return validCursor(database.syncState().lastPulledCursor());
    });
    co_await cursorRead.future;
    requireAlive(self);
    const auto cursor = cursorRead.take();
    // A page is parsed on the worker: 500 sealed rows are too much JSON for the main thread.
    const QByteArray body = co_await m_rest.getBody(itemsTable, pageQuery(cursor, m_limits.pageSize));
    requireAlive(self);
    PoolJob<QList<Row>> parse(&m_worker, [body] { return SupabaseREST::parseRows(body); });
    co_await parse.future;
    requireAlive(self);
    const QList<Row> page = parse.take();
    if (page.isEmpty())
        co_return 0;
    // Another device pushes a pinboard before the clips it holds; when that lands between
    // this cycle's pinboard pull and its clip pull, the page names a pinboard not yet here.
    // Pull pinboards once more so those clips keep their pinboard.
    PoolJob<bool> unknownFolders(&m_worker, [database = m_database, page] { return namesUnknownFolder(database, page); });
    co_await unknownFolders.future;
    requireAlive(self);
    if (unknownFolders.take()) {
        co_await pullFolders(cycle);
        requireAlive(self);
    }
    struct Result {
        qint64 merged = 0;
        std::optional<QString> cursor;
    };
    PoolJob<Result> apply(&m_worker, [database = m_database, cycle, page] {
        const ItemRepository items = database.items();
        const SyncStateRepository syncState = database.syncState();
        Timestamp newest = syncState.lastPulledAt().value_or(Timestamp::fromMSecsSinceEpoch(0));
        qint64 decoded = 0;
        qint64 applied = 0;
        qint64 undecodable = 0;
        QSet<QString> hashes;
        Result result;
        for (const Row &row : page) {
            const auto item = decode(row, *cycle.key);
            if (!item) {
                ++undecodable;
                continue;
            }
            ++decoded;
            // Images and file lists never travel; a server row of that kind is judged, not applied.
            if (travels(item->contentType)) {
                cycle.guard();
                if (items.applyFromServer(*item))
                    ++applied;
                if (!item->isDeleted() && item->text)
                    hashes.insert(ContentHasher::hash(*item->text));
            }
            newest = std::max(newest, item->updatedAt);
            if (auto revision = revisionOf(row))
                result.cursor = revision;
        }
        qCInfo(log::sync, "Pulled %lld rows, decoded %lld, applied %lld, undecodable %lld",
               static_cast<long long>(page.size()), static_cast<long long>(decoded), static_cast<long long>(applied),
               static_cast<long long>(undecodable));
        if (decoded == 0)
            throw Failure::cannotDecrypt(undecodable);
        cycle.guard();
        syncState.setLastPulledAt(newest, result.cursor);
        cycle.guard();
        result.merged = items.collapseDuplicates(hashes);
        if (result.merged > 0)
            qCInfo(log::sync, "Merged %lld duplicate items copied on more than one device",
                   static_cast<long long>(result.merged));
        return result;
    });
    co_await apply.future;
    requireAlive(self);
    const Result result = apply.take();
    if (self && page.size() >= m_limits.pageSize && result.cursor && result.cursor != cursor)
        m_rerun = true; // a full page: more rows wait on the server
    co_return result.merged;
}

} // namespace ferrow
