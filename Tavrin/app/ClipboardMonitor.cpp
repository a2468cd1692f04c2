#include "ClipboardMonitor.h"

#include "PasteboardReader.h"

#include "platform/Pasteboard.h"
#include "platform/SourceAppResolver.h"
#include "support/Log.h"

#include <QPointer>
#include <QUuid>

namespace ferrow {

namespace {

// A new clip as captured: the repository gives it its sequence, or bumps an existing
// clip with the same content instead.
ClipboardItem newItem(CapturedPayload payload, const std::optional<QString> &blobName,
                      const std::optional<QString> &bundleID, const std::optional<QString> &appName)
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
    // One reading: two could fall in different milliseconds.
    item.createdAt = Timestamp::now();
    item.updatedAt = item.createdAt;
    item.dirty = true;
    return item;
}

} // namespace

ClipboardMonitor::ClipboardMonitor(Pasteboard &pasteboard, SourceAppResolver &sourceApps, ItemRepository items,
                                   BlobStore blobs, SensitiveContentFilter filter, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_sourceApps(sourceApps), m_items(std::move(items)),
      m_blobs(std::move(blobs)), m_lastChangeCount(pasteboard.changeCount()), m_filter(std::move(filter))
{
    // Whatever the clipboard holds at launch was copied before we ran: never captured.
}

void ClipboardMonitor::start(std::chrono::milliseconds interval)
{
    if (m_timer)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may add 5 % to every copy's wait
    m_timer->setInterval(interval);
    // Each tick queues its poll, so a tick never runs inside another event's handler.
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, &ClipboardMonitor::poll, Qt::QueuedConnection);
    });
    m_timer->start();
    qCInfo(log::capture, "Clipboard monitor started at %fs", double(interval.count()) / 1000.0);
    Q_EMIT isRunningChanged();
}

void ClipboardMonitor::stop()
{
    m_timer.reset();
    qCInfo(log::capture) << "Clipboard monitor stopped";
    Q_EMIT isRunningChanged();
}

void ClipboardMonitor::poll()
{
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
    capture(source.bundleID, source.name);
}

void ClipboardMonitor::capture(const std::optional<QString> &bundleID, const std::optional<QString> &appName)
{
    std::optional<CapturedPayload> payload = PasteboardReader::read(m_pasteboard);
    if (!payload)
        return;
    std::optional<QString> blobName;
    try {
        if (payload->blobData && payload->blobFileExtension)
            blobName = m_blobs.write(*payload->blobData, *payload->blobFileExtension);
        const ClipboardItem item = newItem(std::move(*payload), blobName, bundleID, appName);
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
