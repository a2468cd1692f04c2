#include "sync/SyncEngine.h"

#include "backend/SupabaseAuth.h"
#include "db/DatabaseWriter.h"
#include "db/Connection.h"
#include "store/ContentHasher.h"
#include "store/DuplicateMerge.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "store/PushedRow.h"
#include "store/StoredIds.h"
#include "store/SyncStateRepository.h"
#include "support/Log.h"
#include "sync/PageRevisions.h"
#include "sync/PoolTask.h"

#include <QCoroSignal>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <exception>

namespace ferrow {

namespace {

const QString itemsTable = QStringLiteral("items");
const QString foldersTable = QStringLiteral("folders");

// A stored cursor is a revision; anything else (an older build's timestamp cursor, a
// damaged value) means "from the start", which newer-wins makes harmless.
std::optional<qint64> validCursor(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    return PageRevisions::parse(stored->toLatin1());
}

SupabaseREST::Query pageQuery(const std::optional<qint64> &cursor, int pageSize)
{
    SupabaseREST::Query query{{QStringLiteral("select"), QStringLiteral("*")},
                              {QStringLiteral("order"), QStringLiteral("revision.asc")},
                              {QStringLiteral("limit"), QString::number(pageSize)}};
    if (cursor)
        query.insert(QStringLiteral("revision"), QStringLiteral("gt.") + QString::number(*cursor));
    return query;
}

// A pulled page: its rows and, beside each, its revision read exactly from the body.
struct Page {
    QList<SupabaseREST::Row> rows;
    QList<std::optional<qint64>> revisions;

    static Page parse(const QByteArray &body)
    {
        Page page{SupabaseREST::parseRows(body), {}};
        page.revisions = PageRevisions::read(body, page.rows);
        return page;
    }
};

// The cursor after a page: the highest revision of a row taken, never behind the old one.
std::optional<qint64> advance(std::optional<qint64> cursor, std::optional<qint64> revision)
{
    if (revision && (!cursor || *revision > *cursor))
        return revision;
    return cursor;
}

// Lower-case ids of the rows a write stored, from its answer.
QSet<QString> storedIDs(const QList<SupabaseREST::Row> &answer)
{
    QSet<QString> ids;
    for (const auto &row : answer)
        ids.insert(row.value(QLatin1String("id")).toString().toLower());
    return ids;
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
        const StoredIds folders = StoredIds::read(db, u"folder");
        for (const QString &id : std::as_const(named)) {
            if (!ItemRepository::validFolderID(id, db, folders))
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

    // Called on the worker first thing inside every write transaction of the cycle: a
    // sign-out's detach, a write of its own, either runs wholly before or wholly after.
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

SyncEngine::SyncEngine(AppDatabase database, SupabaseAuth *auth, SupabaseREST rest,
                       std::shared_ptr<SyncScheduler> scheduler, QObject *parent)
    : QObject(parent),
      m_database(std::move(database)),
      m_auth(auth),
      m_rest(std::move(rest)),
      m_retry(std::move(scheduler), [this] { Q_EMIT retryDue(); })
{
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("SyncEngine"));
    setLimits(m_limits);
}

SyncEngine::~SyncEngine()
{
    ++*m_epoch; // a job still queued writes nothing
    m_worker.waitForDone();
}

void SyncEngine::setLimits(const Limits &limits)
{
    m_limits = limits;
    m_retry.setTiming(limits.retryStart, limits.retryCap);
}

void SyncEngine::setMasterKey(std::optional<MasterKey> key)
{
    m_key = key ? std::make_shared<const MasterKey>(std::move(*key)) : nullptr;
    ++*m_epoch;
    m_retry.reset();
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
    ++*m_epoch; // from here on the running cycle writes nothing
    m_retry.reset();
    QPointer<SyncEngine> self(this);
    if (m_running) {
        // Waiting keeps the detach after the cycle's last write, but a cycle held up by the
        // network must not hold up sign-out: its writes are refused by now anyway.
        const auto ran = co_await qCoro(this, &SyncEngine::detached, m_limits.detachWait);
        if (self && !ran && m_detachPending)
            co_await runDetach();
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
    PoolJob<Batch> collect(&m_worker, [database = m_database, cycle, held = m_retry.held()] {
        Batch batch;
        QList<Row> rows;
        for (const Folder &folder : database.folders().dirtyFolders()) {
            const PushedRow pushed{folder.id, folder.updatedAt};
            if (held.contains(u"folder", pushed))
                continue;
            rows.append(folderRow(folder, *cycle.key, cycle.userID));
            batch.pushed.append(pushed);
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
    const Kept kept = co_await upsert(cycle, foldersTable, std::move(batch.body), batch.pushed);
    requireAlive(self);
    PoolJob<void> clean(&m_worker, [database = m_database, cycle, stored = kept.stored] {
        if (stored.isEmpty())
            return;
        database.writer().write([&](Connection &db) {
            cycle.guard();
            PushedRow::markClean(db, u"folder", stored);
        });
    });
    co_await clean.future;
    requireAlive(self);
    clean.take();
    qCInfo(log::sync, "Pushed %lld pinboards", static_cast<long long>(kept.stored.size()));
    logTurnedDown(kept.turnedDown.size(), "pinboards");
}

QString SyncEngine::storedColumns()
{
    return QStringLiteral("id,updated_at");
}

// Sends one push. Rows the answer leaves out, or all of them when the service refuses the
// request, stay dirty and wait for the retry (see PushRetry); the device's own echo does not
// send them. Rows of a push that never reached the service go with the next cycle, those of
// a push without answer once more before they wait too.
QCoro::Task<SyncEngine::Kept> SyncEngine::upsert(const Cycle &cycle, QString table, QByteArray body,
                                                 QList<PushedRow> pushed)
{
    QPointer<SyncEngine> self(this);
    const QStringView kind = table == itemsTable ? u"item" : u"folder";
    // A cycle overtaken by another account leaves the new account's retries alone.
    const auto current = [&] { return self && cycle.currentEpoch->load() == cycle.epoch; };
    if (current())
        m_retry.sending(kind, pushed);
    Kept kept;
    try {
        const QList<Row> answer = co_await m_rest.upsertBodyReturning(table, std::move(body), storedColumns());
        requireAlive(self);
        kept = keptRows(pushed, answer);
    } catch (const EngineGone &) {
        throw;
    } catch (const BackendFailure &failure) {
        if (current())
            m_retry.failed(kind, pushed, failure);
        throw;
    } catch (...) {
        if (current())
            m_retry.settle(kind, pushed);
        throw;
    }
    if (current())
        m_retry.settle(kind, kept.turnedDown, kept.stored);
    co_return kept;
}

// A row missing from the answer was turned down: the server holds a version stamped later.
// It stays dirty, and the pull brings the server's version, which then replaces it here.
SyncEngine::Kept SyncEngine::keptRows(const QList<PushedRow> &pushed, const QList<Row> &answer)
{
    const QSet<QString> stored = storedIDs(answer);
    Kept kept;
    for (const PushedRow &row : pushed) {
        if (stored.contains(row.id.toLower()))
            kept.stored.append(row);
        else
            kept.turnedDown.append(row);
    }
    return kept;
}

void SyncEngine::logTurnedDown(qint64 count, const char *what)
{
    if (count > 0)
        qCInfo(log::sync, "The server kept a newer version of %lld %s", static_cast<long long>(count), what);
}

QCoro::Task<> SyncEngine::push(Cycle &cycle)
{
    struct Batch {
        QByteArray body; // encoded here: a full batch is megabytes of JSON
        QList<PushedRow> pushed;
        QList<PushedRow> tooLarge;
        bool full = false;
        bool newerLeft = false;
    };
    const Limits limits = m_limits;
    QPointer<SyncEngine> self(this);
    PoolJob<Batch> collect(&m_worker, [database = m_database, cycle, limits, held = m_retry.held(),
                                       retrying = m_retry.retrying()] {
        Batch batch;
        // Waiting rows are passed over, not counted: they must not keep newer ones out.
        const qint64 limit = limits.pushBatch + held.size();
        const QList<ClipboardItem> dirty = database.items().dirtyItems(limit);
        batch.full = dirty.size() >= limit;
        // Clips whose wait just ended go alone: a newer clip must not share the fate of one the
        // service failed before (it may fail it every time).
        const bool retry = std::any_of(dirty.cbegin(), dirty.cend(), [&](const ClipboardItem &item) {
            return retrying.contains(u"item", {item.id, item.updatedAt});
        });
        qint64 bytes = 0;
        QList<Row> rows;
        for (const ClipboardItem &item : dirty) {
            if (held.contains(u"item", {item.id, item.updatedAt}))
                continue;
            if (retry && !retrying.contains(u"item", {item.id, item.updatedAt})) {
                batch.newerLeft = true;
                continue;
            }
            if (batch.pushed.size() + batch.tooLarge.size() >= limits.pushBatch) {
                batch.full = true;
                break;
            }
            Row row = itemRow(item, *cycle.key, cycle.userID);
            const qint64 size = rowBytes(row, QStringLiteral("ciphertext"));
            if (size > limits.requestBytes) {
                // Never fits a request: it would block every later push, so it stays local.
                const qint64 textBytes = item.text ? item.text->toUtf8().size() : 0;
                qCWarning(log::sync, "Skipped a clip of %lld bytes: too large to sync", static_cast<long long>(textBytes));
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
    if (batch.newerLeft)
        m_rerun = true; // after the retry, whatever becomes of it
    if (batch.pushed.isEmpty() && batch.tooLarge.isEmpty())
        co_return;
    Kept kept;
    if (!batch.pushed.isEmpty()) {
        // Moved: the body's megabytes are freed where the request ends, not here.
        kept = co_await upsert(cycle, itemsTable, std::move(batch.body), batch.pushed);
        requireAlive(self);
    }
    const QList<PushedRow> cleared = kept.stored + batch.tooLarge;
    PoolJob<void> clean(&m_worker, [database = m_database, cycle, cleared] {
        if (cleared.isEmpty())
            return;
        database.writer().write([&](Connection &db) {
            cycle.guard();
            PushedRow::markClean(db, u"item", cleared);
        });
    });
    co_await clean.future;
    requireAlive(self);
    clean.take();
    if (!kept.stored.isEmpty())
        qCInfo(log::sync, "Pushed %lld items", static_cast<long long>(kept.stored.size()));
    logTurnedDown(kept.turnedDown.size(), "items");
    // More dirty clips wait: keep going instead of waiting for the timer, but only while
    // pushes clear rows, or turned-down rows would be sent again at once, for ever.
    if (batch.full && !cleared.isEmpty())
        m_rerun = true;
}

// A page of one table after its stored cursor, parsed on the worker: 500 sealed rows are
// too much JSON for the main thread, which only ever holds a pointer to them.
struct SyncEngine::FetchedPage {
    std::optional<qint64> cursor; // the one the page was asked after
    std::shared_ptr<const Page> page;
    bool namesUnknownFolder = false; // clip pages only
};

QCoro::Task<SyncEngine::FetchedPage> SyncEngine::fetchPage(Stream stream)
{
    QPointer<SyncEngine> self(this);
    const bool items = stream == Stream::Items;
    PoolJob<std::optional<qint64>> cursorRead(&m_worker, [database = m_database, items] {
        const SyncStateRepository state = database.syncState();
        return validCursor(items ? state.lastPulledCursor() : state.lastFolderCursor());
    });
    co_await cursorRead.future;
    requireAlive(self);
    FetchedPage fetched{cursorRead.take(), nullptr};
    QByteArray body = co_await m_rest.getBody(items ? itemsTable : foldersTable, pageQuery(fetched.cursor, m_limits.pageSize));
    requireAlive(self);
    PoolJob<FetchedPage> parse(&m_worker, [database = m_database, items, fetched, body = std::move(body)]() mutable {
        auto page = std::make_shared<const Page>(Page::parse(body));
        fetched.namesUnknownFolder = items && !page->rows.isEmpty() && namesUnknownFolder(database, page->rows);
        fetched.page = std::move(page);
        return fetched;
    });
    co_await parse.future;
    requireAlive(self);
    co_return parse.take();
}

QCoro::Task<> SyncEngine::pullFolders(Cycle &cycle)
{
    QPointer<SyncEngine> self(this);
    FetchedPage fetched = co_await fetchPage(Stream::Folders);
    requireAlive(self);
    const auto cursor = fetched.cursor;
    struct Result {
        qint64 rows = 0;
        qint64 applied = 0;
        std::optional<qint64> cursor;
    };
    PoolJob<Result> apply(&m_worker, [database = m_database, cycle, pagePointer = std::move(fetched.page), cursor] {
        const Page &page = *pagePointer;
        Result result{page.rows.size(), 0, cursor};
        QList<Folder> decoded;
        for (qsizetype i = 0; i < page.rows.size(); ++i) {
            // A row without a revision in range cannot be paged past: undecodable.
            if (!page.revisions[i])
                continue;
            if (auto folder = decodeFolder(page.rows[i], *cycle.key)) {
                decoded.append(std::move(*folder));
                result.cursor = advance(result.cursor, page.revisions[i]);
            }
        }
        if (decoded.isEmpty())
            return result;
        database.writer().write([&](Connection &db) {
            cycle.guard();
            const StoredIds folders = StoredIds::read(db, u"folder");
            for (const Folder &folder : std::as_const(decoded)) {
                if (FolderRepository::applyFromServer(db, folder, folders))
                    ++result.applied;
            }
            if (result.cursor != cursor)
                SyncStateRepository::setLastFolderCursor(db, QString::number(*result.cursor));
        });
        return result;
    });
    co_await apply.future;
    requireAlive(self);
    const Result result = apply.take();
    if (result.rows == 0)
        co_return;
    qCInfo(log::sync, "Pulled %lld pinboards, applied %lld", static_cast<long long>(result.rows),
           static_cast<long long>(result.applied));
    // A full page that moved the cursor: more rows wait on the server.
    if (result.rows >= m_limits.pageSize && result.cursor != cursor)
        m_rerun = true;
}

QCoro::Task<qint64> SyncEngine::pull(Cycle &cycle)
{
    QPointer<SyncEngine> self(this);
    FetchedPage fetched = co_await fetchPage(Stream::Items);
    requireAlive(self);
    const auto cursor = fetched.cursor;
    const qsizetype rows = fetched.page->rows.size();
    if (rows == 0)
        co_return 0;
    // Another device pushes a pinboard before the clips it holds; when that lands between
    // this cycle's pinboard pull and its clip pull, the page names a pinboard not yet here.
    // Pull pinboards once more so those clips keep their pinboard.
    if (fetched.namesUnknownFolder) {
        co_await pullFolders(cycle);
        requireAlive(self);
    }
    struct Result {
        qint64 merged = 0;
        std::optional<qint64> cursor;
    };
    PoolJob<Result> apply(&m_worker, [database = m_database, cycle, pagePointer = std::move(fetched.page), cursor] {
        const Page &page = *pagePointer;
        Timestamp newest = database.syncState().lastPulledAt().value_or(Timestamp::fromMSecsSinceEpoch(0));
        qint64 undecodable = 0;
        qint64 decodedCount = 0;
        QList<ClipboardItem> decoded;
        QSet<QString> hashes;
        Result result{0, cursor};
        for (qsizetype i = 0; i < page.rows.size(); ++i) {
            // A row without a revision in range cannot be paged past: undecodable.
            auto item = page.revisions[i] ? decode(page.rows[i], *cycle.key) : std::nullopt;
            if (!item) {
                ++undecodable;
                continue;
            }
            ++decodedCount;
            newest = std::max(newest, item->updatedAt);
            result.cursor = advance(result.cursor, page.revisions[i]);
            // Images and file lists never travel; a server row of that kind is judged, not applied.
            if (!travels(item->contentType))
                continue;
            // Hashed here, not while the write below holds the writer.
            if (!item->isDeleted() && item->text)
                hashes.insert(ContentHasher::hash(*item->text));
            decoded.append(std::move(*item));
        }
        qint64 applied = 0;
        const auto logPage = [&] {
            qCInfo(log::sync, "Pulled %lld rows, decoded %lld, applied %lld, undecodable %lld",
                   static_cast<long long>(page.rows.size()), static_cast<long long>(decodedCount),
                   static_cast<long long>(applied), static_cast<long long>(undecodable));
        };
        if (decodedCount == 0) {
            logPage();
            throw Failure::cannotDecrypt(undecodable);
        }
        database.writer().write([&](Connection &db) {
            cycle.guard();
            const StoredIds items = StoredIds::read(db, u"item");
            const StoredIds folders = StoredIds::read(db, u"folder");
            for (const ClipboardItem &item : std::as_const(decoded)) {
                if (ItemRepository::applyFromServer(db, item, items, folders))
                    ++applied;
            }
            logPage();
            const auto moved = result.cursor != cursor ? std::optional(QString::number(*result.cursor)) : std::nullopt;
            SyncStateRepository::setLastPulledAt(db, newest, moved);
            result.merged = DuplicateMerge::collapseDuplicates(db, hashes);
        });
        if (result.merged > 0)
            qCInfo(log::sync, "Merged %lld duplicate items copied on more than one device",
                   static_cast<long long>(result.merged));
        return result;
    });
    co_await apply.future;
    requireAlive(self);
    const Result result = apply.take();
    // A full page that moved the cursor: more rows wait on the server. One that did not
    // (a server ignoring the filter) waits for the next trigger instead of spinning.
    if (rows >= m_limits.pageSize && result.cursor != cursor)
        m_rerun = true;
    co_return result.merged;
}

} // namespace ferrow
