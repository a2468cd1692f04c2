#pragma once

#include "SensitiveContentFilter.h"

#include "store/BlobStore.h"
#include "store/ItemRepository.h"
#include "support/Timestamp.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace ferrow {

class Pasteboard;
class SourceAppResolver;

// The capture loop. A timer polls the clipboard's change counter; each change the
// application did not make itself and the filter allows is read into a payload, its bytes
// go to the blob store and the clip to the item repository, which inserts it or moves the
// clip with the same content to the top. Everything runs on the main thread.
// Notify signals fire on every assignment.
class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    ClipboardMonitor(Pasteboard &pasteboard, SourceAppResolver &sourceApps, ItemRepository items, BlobStore blobs,
                     SensitiveContentFilter filter, QObject *parent = nullptr);

    Pasteboard &pasteboard() const { return m_pasteboard; }

    // Starts polling; does nothing while already running.
    void start(std::chrono::milliseconds interval);
    // Stops polling (logs also when not running); the last seen change count is kept, so
    // the first poll after a restart captures what was copied meanwhile.
    void stop();
    bool isRunning() const { return m_timer != nullptr; }

    std::optional<Timestamp> lastCaptureDate() const { return m_lastCaptureDate; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }

    const SensitiveContentFilter &filter() const { return m_filter; }
    void setFilter(SensitiveContentFilter filter) { m_filter = std::move(filter); }

    // The change count the application's own next write will produce; that change is
    // skipped once. Set it to changeCount() + 1 right before writing.
    std::optional<qint64> suppressedChangeCount() const { return m_suppressedChangeCount; }
    void setSuppressedChangeCount(std::optional<qint64> count) { m_suppressedChangeCount = count; }

    // One capture step; the timer calls it, tests call it directly.
    void poll();

Q_SIGNALS:
    void isRunningChanged();
    void lastCaptureDateChanged();

private:
    void capture(const std::optional<QString> &bundleID, const std::optional<QString> &appName);

    Pasteboard &m_pasteboard;
    SourceAppResolver &m_sourceApps;
    ItemRepository m_items;
    BlobStore m_blobs;
    std::unique_ptr<QTimer> m_timer;
    qint64 m_lastChangeCount = 0;
    SensitiveContentFilter m_filter;
    std::optional<qint64> m_suppressedChangeCount;
    std::optional<Timestamp> m_lastCaptureDate;
};

} // namespace ferrow
