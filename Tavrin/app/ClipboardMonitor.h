#pragma once

#include "SensitiveContentFilter.h"

#include "store/BlobStore.h"
#include "store/ItemRepository.h"
#include "support/Timestamp.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ferrow {

class Pasteboard;
class SettingsStore;
class SourceAppResolver;
struct CapturedPayload;

// The capture loop. Each clipboard change is checked at once, and a timer polls the
// change counter as a fallback; each change the application did not make itself and the
// filter allows is read into a payload, its bytes go to the blob store and the clip to
// the item repository, which inserts it or moves the clip with the same content to the
// top. The captured content is then kept on the clipboard for when its owner goes away.
// The main thread reads the clipboard and never waits for the database: every capture is
// stored on a one-thread worker in the order copied, since the store's writer may be held
// for long (a prune of large clips, a sync page) and a newer copy replaces the clipboard
// whether or not this one was read. Images, and texts too large to prepare within a frame,
// are decoded and hashed on that worker too. Notify signals fire on every assignment.
class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    ClipboardMonitor(Pasteboard &pasteboard, SourceAppResolver &sourceApps, ItemRepository items, BlobStore blobs,
                     SensitiveContentFilter filter, QObject *parent = nullptr);
    ~ClipboardMonitor() override;

    Pasteboard &pasteboard() const { return m_pasteboard; }

    // Starts watching the clipboard and polling; does nothing while already running.
    void start(std::chrono::milliseconds interval);
    // Stops polling (logs also when not running); the last seen change count is kept, so
    // the first poll after a restart captures what was copied meanwhile.
    void stop();
    bool isRunning() const { return m_timer != nullptr; }

    std::optional<Timestamp> lastCaptureDate() const { return m_lastCaptureDate; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }

    const SensitiveContentFilter &filter() const { return m_filter; }
    void setFilter(SensitiveContentFilter filter) { m_filter = std::move(filter); }
    // Replaces the filter's ignore list whenever the setting changes, from now on.
    void followIgnoreList(const SettingsStore &settings);

    // The change count the application's own next write will produce; that change is
    // skipped once. Set it to changeCount() + 1 right before writing.
    std::optional<qint64> suppressedChangeCount() const { return m_suppressedChangeCount; }
    void setSuppressedChangeCount(std::optional<qint64> count) { m_suppressedChangeCount = count; }

    // Texts and rich texts up to this many bytes as read are prepared on the main thread,
    // where they take a few milliseconds, and kept for when their owner goes away before
    // poll() returns; larger ones are prepared on the worker.
    static constexpr qsizetype kMainThreadTextBytes = 64 * 1024;

    // One capture step; a clipboard change and the timer call it, tests call it directly.
    void poll();

    // True from a poll that read a copy until the worker has stored (or dropped) it.
    bool hasPendingCaptures() const { return !m_pending.empty(); }

Q_SIGNALS:
    void isRunningChanged();
    void lastCaptureDateChanged();
    // Captures that went to the worker have been stored or dropped.
    void pendingCapturesChanged();

public:
    struct Outcome; // what storing one capture came to

private:
    struct PendingCapture;

    void queuePoll();
    void onPasteboardChanged();
    void enqueue(qint64 changeCount, std::function<Outcome()> work);
    void finishReadyCaptures();
    void finish(qint64 changeCount, const Outcome &outcome);

    Pasteboard &m_pasteboard;
    SourceAppResolver &m_sourceApps;
    ItemRepository m_items;
    BlobStore m_blobs;
    std::unique_ptr<QTimer> m_timer;
    QMetaObject::Connection m_changeWatch;
    bool m_polling = false;
    QMetaObject::Connection m_ignoreListWatch;
    // One thread: captures are stored in copy order, and two 5000-pixel images decoded at
    // once would double the peak. Declared before m_pending, so its destructor waits for
    // work whose watcher is gone.
    QThreadPool m_worker;
    std::deque<std::unique_ptr<PendingCapture>> m_pending;
    qint64 m_lastChangeCount = 0;
    SensitiveContentFilter m_filter;
    std::optional<qint64> m_suppressedChangeCount;
    std::optional<Timestamp> m_lastCaptureDate;
};

} // namespace ferrow
