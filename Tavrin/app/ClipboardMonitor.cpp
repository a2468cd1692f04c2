#include "ClipboardMonitor.h"

#include "PasteboardReader.h"
#include "SettingsStore.h"

#include "platform/Pasteboard.h"
#include "platform/SourceAppResolver.h"
#include "support/Log.h"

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

} // namespace

// One change read from the clipboard, waiting for its turn to be stored. Everything but
// an image is ready at once; an image is ready when its worker has finished.
struct ClipboardMonitor::PendingCapture {
    qint64 changeCount = 0;
    Timestamp copiedAt;
    SourceApp source;
    std::optional<CapturedPayload> payload;
    std::unique_ptr<QFutureWatcher<std::optional<CapturedPayload>>> image;

    bool isReady() const { return !image || image->isFinished(); }
};

ClipboardMonitor::ClipboardMonitor(Pasteboard &pasteboard, SourceAppResolver &sourceApps, ItemRepository items,
                                   BlobStore blobs, SensitiveContentFilter filter, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_sourceApps(sourceApps), m_items(std::move(items)),
      m_blobs(std::move(blobs)), m_lastChangeCount(pasteboard.changeCount()), m_filter(std::move(filter))
{
    // Whatever the clipboard holds at launch was copied before we ran: never captured.
    m_imageWorker.setMaxThreadCount(1);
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
    const SourceApp source = m_sourceApps.current();
    if (!m_filter.shouldCapture(m_pasteboard, source.bundleID)) {
        qCDebug(log::capture) << "Skipped a copy: sensitive type or ignored app";
        return;
    }
    PasteboardReader::Reading reading = PasteboardReader::readDeferringImages(m_pasteboard);
    if (!reading.payload && reading.imageData.isEmpty())
        return;
    auto capture = std::make_unique<PendingCapture>();
    capture->changeCount = count;
    capture->copiedAt = Timestamp::now();
    capture->source = source;
    capture->payload = std::move(reading.payload);
    if (!reading.imageData.isEmpty()) {
        capture->image = std::make_unique<QFutureWatcher<std::optional<CapturedPayload>>>();
        connect(capture->image.get(), &QFutureWatcherBase::finished, this, &ClipboardMonitor::storeReadyCaptures);
        capture->image->setFuture(QtConcurrent::run(&m_imageWorker, &PasteboardReader::imagePayload,
                                                    std::move(reading.imageData)));
    }
    m_pending.push_back(std::move(capture));
    storeReadyCaptures();
}

void ClipboardMonitor::storeReadyCaptures()
{
    const bool waited = m_pending.size() > 1 || (!m_pending.empty() && m_pending.front()->image);
    while (!m_pending.empty() && m_pending.front()->isReady()) {
        const std::unique_ptr<PendingCapture> capture = std::move(m_pending.front());
        m_pending.pop_front();
        std::optional<CapturedPayload> payload =
            capture->image ? capture->image->result() : std::move(capture->payload);
        if (payload)
            store(*capture, std::move(*payload));
    }
    if (waited)
        Q_EMIT pendingCapturesChanged();
}

void ClipboardMonitor::store(PendingCapture &capture, CapturedPayload payload)
{
    std::optional<QString> blobName;
    try {
        if (payload.blobData && payload.blobFileExtension)
            blobName = m_blobs.write(*payload.blobData, *payload.blobFileExtension);
        // Served once the program that copied it is gone; the pasteboard ignores it when
        // the clipboard has changed since.
        m_pasteboard.keepAfterOwnerLeaves(capture.changeCount, PasteboardReader::clipboardContent(payload));
        const ClipboardItem item = newItem(std::move(payload), blobName, capture.source.bundleID,
                                           capture.source.name, capture.copiedAt);
        const ClipboardItem stored = m_items.capture(item);
        if (blobName && stored.blobPath != blobName)
            m_blobs.remove(*blobName); // an older clip with this content kept its own file
        m_lastCaptureDate = Timestamp::now();
        Q_EMIT lastCaptureDateChanged();
    } catch (const std::exception &error) {
        // A blob already written stays until the blob sweep; the copy is not recorded.
        // A Failure's what() is its description.
        qCCritical(log::capture).noquote() << "Capture failed:" << QString::fromUtf8(error.what());
    }
}

} // namespace ferrow
