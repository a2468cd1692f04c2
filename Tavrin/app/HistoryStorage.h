#pragma once

#include <QObject>

#include <functional>

namespace ferrow {

// The stored history as the History pane sees it: its size, counted off the main thread,
// a notice when the size may have changed, and the two ways to shrink it. Main thread.
class HistoryStorage : public QObject {
    Q_OBJECT

public:
    struct Figures {
        qint64 items = 0;     // clips in the history; an unreadable history counts 0
        qint64 blobBytes = 0; // bytes in the folder of clip files
    };
    using Receive = std::function<void(const Figures &)>;

    using QObject::QObject;

    // Counts on a worker and hands the figures to `receive` on the main thread, unless
    // `receiver` is gone by then. One count at a time: asked again while counting, one
    // more count follows, and everyone who asked meanwhile gets its figures from it, once.
    virtual void countFigures(QObject *receiver, Receive receive) = 0;
    // Prunes what the current retention rule drops; returns without waiting for it.
    virtual void applyRetention() = 0;
    // Unpinned clips go, then the files no clip refers to; returns without waiting for it.
    virtual void clearHistory() = 0;

Q_SIGNALS:
    // New clips, a finished prune or a finished sweep of the clip files.
    void figuresMayHaveChanged();
};

} // namespace ferrow
