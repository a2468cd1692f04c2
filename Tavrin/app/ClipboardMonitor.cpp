#include "ClipboardMonitor.h"

#include "PasteboardReader.h"
#include "SettingsStore.h"

#include "platform/Pasteboard.h"
#include "platform/SourceAppResolver.h"
#include "support/Log.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

namespace ferrow {

namespace {

// A new clip as captured: the repository gives it its sequence, or bumps an existing
// clip with the same content instead.
ClipboardItem newItem(CapturedPayload payload, const std::optional<QString> &blobName,
                      const std::optional<QString> &bundleID, const std::optional<QString> &appName, Timestamp now)
{
    ClipboardItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    item.sequence = 0;
    item.contentType = payload.contentType;
    item.text = std::move(payload.text);
    item.blobPath = blobName;
    item.filePaths = std::move(payload.filePaths);
    item.contentHash = std::move(payload.contentHash);
    item.byteSize = payload.byteSize;
    item.pinned = false;
    item.sourceAppBundleID = bundleID;
    item.sourceAppName = appName;
    item.createdAt = now;
    item.updatedAt = now;
    item.dirty = true;
    return item;
}

// Where and when a copy was made, read on the main thread at the poll.
struct Origin {
    Timestamp copiedAt;
    std::optional<QString> bundleID;
    std::optional<QString> appName;
};

// Every capture is stored on the worker; these are also decoded and hashed there.
bool preparedOnWorker(const PasteboardReader::Content &content)
{
    using Kind = PasteboardReader::Content::Kind;
    return content.kind == Kind::Image ||
           ((content.kind == Kind::PlainText || content.kind == Kind::RichText) &&
            content.bytes.size() > ClipboardMonitor::kMainThreadTextBytes);
}

} // namespace

// What storing one capture came to, finished on the main thread in copy order.
struct ClipboardMonitor::Outcome {
    std::optional<CapturedPayload> kept; // the content, once its blob is written
    bool stored = false;
    QString failure; // set when the blob or the database write failed
};

// One capture on the worker, waiting for its turn to be finished.
struct ClipboardMonitor::PendingCapture {
    qint64 changeCount = 0;
    QFutureWatcher<Outcome> work;
};

namespace {

// Writes the blob and the clip; safe on any thread. A blob already written stays when the
// database write fails, until the blob sweep.
ClipboardMonitor::Outcome store(const ItemRepository &items, const BlobStore &blobs, const Origin &origin,
                                CapturedPayload payload)
{
    ClipboardMonitor::Outcome outcome;
    try {
        std::optional<QString> blobName;
        if (payload.blobData && payload.blobFileExtension)
            blobName = blobs.writeUnsettled(*payload.blobData, *payload.blobFileExtension);
        outcome.kept = payload; // shares the bytes
        try {
            const ClipboardItem stored = items.capture(
                newItem(std::move(payload), blobName, origin.bundleID, origin.appName, origin.copiedAt));
            if (blobName && stored.blobPath != blobName)
                blobs.remove(*blobName); // an older clip with this content kept its own file
        } catch (...) {
            if (blobName)
                blobs.settle(*blobName);
            throw;
        }
        if (blobName)
            blobs.settle(*blobName);
        outcome.stored = true;
    } catch (const std::exception &error) {
        // A Failure's what() is its description.
        outcome.failure = QString::fromUtf8(error.what());
    }
    return outcome;
}

} // namespace

ClipboardMonitor::ClipboardMonitor(Pasteboard &pasteboard, SourceAppResolver &sourceApps, ItemRepository items,
                                   BlobStore blobs, SensitiveContentFilter filter, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_sourceApps(sourceApps), m_items(std::move(items)),
      m_blobs(std::move(blobs)), m_lastChangeCount(pasteboard.changeCount()), m_filter(std::move(filter))
{
    // Whatever the clipboard holds at launch was copied before we ran: never captured.
    m_worker.setMaxThreadCount(1);
    // The quit path (at quit, or when the session ends) sweeps unreferenced blob files: a
    // capture on the worker stores its row first, or the file it has just written would
    // go. Connected here, before the launch connects the quit path.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const auto finishWork = [this] { m_worker.waitForDone(); };
        connect(app, &QCoreApplication::aboutToQuit, this, finishWork);
        connect(app, &QGuiApplication::commitDataRequest, this, finishWork);
    }
}

ClipboardMonitor::~ClipboardMonitor() = default;

void ClipboardMonitor::start(std::chrono::milliseconds interval)
{
    if (m_timer)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may add 5 % to every copy's wait
    m_timer->setInterval(interval);
    // The change signal catches copies closer together than the interval; the timer is
    // the fallback for a notification that never came, and its polls are queued so they
    // never run inside another event's handler.
    connect(m_timer.get(), &QTimer::timeout, this, &ClipboardMonitor::queuePoll);
    m_changeWatch = connect(&m_pasteboard, &Pasteboard::changed, this, &ClipboardMonitor::onPasteboardChanged);
    m_timer->start();
    qCInfo(log::capture, "Clipboard monitor started at %fs", double(interval.count()) / 1000.0);
    Q_EMIT isRunningChanged();
}

void ClipboardMonitor::stop()
{
    m_timer.reset();
    disconnect(m_changeWatch);
    qCInfo(log::capture) << "Clipboard monitor stopped";
    Q_EMIT isRunningChanged();
}

void ClipboardMonitor::followIgnoreList(const SettingsStore &settings)
{
    disconnect(m_ignoreListWatch);
    m_filter.ignoredBundleIDs = settings.ignoredBundleIDs();
    m_ignoreListWatch = connect(&settings, &SettingsStore::ignoredBundleIDsChanged, this,
                                [this, &settings] { m_filter.ignoredBundleIDs = settings.ignoredBundleIDs(); });
}

void ClipboardMonitor::queuePoll()
{
    QMetaObject::invokeMethod(this, &ClipboardMonitor::poll, Qt::QueuedConnection);
}

void ClipboardMonitor::onPasteboardChanged()
{
    // Checked right away: a queued check waits some 10 ms behind the display server's
    // events, time in which the next copy may already have replaced this one. A change
    // seen while a poll reads the clipboard is checked once that poll is done.
    if (m_polling)
        queuePoll();
    else
        poll();
}

void ClipboardMonitor::poll()
{
    const QScopedValueRollback polling(m_polling, true);
    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    if (m_suppressedChangeCount == count) {
        m_suppressedChangeCount.reset();
        return;
    }
    const SourceApp source = m_sourceApps.clipboardOwner();
    if (!m_filter.shouldCapture(m_pasteboard, source.bundleID)) {
        qCDebug(log::capture) << "Skipped a copy: sensitive type or ignored app";
        return;
    }
    PasteboardReader::Content content = PasteboardReader::readContent(m_pasteboard);
    if (content.kind == PasteboardReader::Content::Kind::Nothing)
        return;
    const Origin origin{Timestamp::now(), source.bundleID, source.name};
    if (preparedOnWorker(content)) {
        enqueue(count, [items = m_items, blobs = m_blobs, origin, content = std::move(content)]() mutable {
            std::optional<CapturedPayload> payload = PasteboardReader::payload(std::move(content));
            return payload ? store(items, blobs, origin, std::move(*payload)) : Outcome();
        });
        return;
    }
    // A small text is ready within the poll and kept for when its owner leaves at once;
    // only its write waits for the worker.
    std::optional<CapturedPayload> payload = PasteboardReader::payload(std::move(content));
    if (!payload)
        return;
    m_pasteboard.keepAfterOwnerLeaves(count, PasteboardReader::clipboardContent(*payload));
    enqueue(count, [items = m_items, blobs = m_blobs, origin, payload = std::move(*payload)]() mutable {
        Outcome outcome = store(items, blobs, origin, std::move(payload));
        outcome.kept.reset(); // kept already
        return outcome;
    });
}

void ClipboardMonitor::enqueue(qint64 changeCount, std::function<Outcome()> work)
{
    auto pending = std::make_unique<PendingCapture>();
    pending->changeCount = changeCount;
    connect(&pending->work, &QFutureWatcherBase::finished, this, &ClipboardMonitor::finishReadyCaptures);
    pending->work.setFuture(QtConcurrent::run(&m_worker, std::move(work)));
    m_pending.push_back(std::move(pending));
}

void ClipboardMonitor::finishReadyCaptures()
{
    bool finished = false;
    while (!m_pending.empty() && m_pending.front()->work.isFinished()) {
        const std::unique_ptr<PendingCapture> pending = std::move(m_pending.front());
        m_pending.pop_front();
        finish(pending->changeCount, pending->work.result());
        finished = true;
    }
    if (finished)
        Q_EMIT pendingCapturesChanged();
}

void ClipboardMonitor::finish(qint64 changeCount, const Outcome &outcome)
{
    // Served once the program that copied it is gone; the pasteboard ignores it when the
    // clipboard has changed since.
    if (outcome.kept)
        m_pasteboard.keepAfterOwnerLeaves(changeCount, PasteboardReader::clipboardContent(*outcome.kept));
    if (!outcome.failure.isNull()) {
        // The copy is not recorded.
        qCCritical(log::capture).noquote() << "Capture failed:" << outcome.failure;
        return;
    }
    if (!outcome.stored)
        return;
    m_lastCaptureDate = Timestamp::now();
    Q_EMIT lastCaptureDateChanged();
}

} // namespace ferrow
