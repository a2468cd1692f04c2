#pragma once

#include "LoggedWrite.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace ferrow {

// The history edits the main thread asks for (a pin, a move, a delete, a pinboard made or
// deleted), run on one worker thread in the order asked. The store's writer may be held
// for long by work elsewhere (a prune of large clips, a sync page, a capture of a large
// text), and the main thread never waits for it. A failure is logged by `what` and the
// store's reason (writeLogged); the lists show the true state at their next delivery.
// Lives on the main thread; `then` runs there after the write succeeded, unless this
// object is gone by then. Its destructor waits for the edits asked for, so quitting loses
// none.
class StoreWrites : public QObject {
    Q_OBJECT

public:
    explicit StoreWrites(QObject *parent = nullptr);
    ~StoreWrites() override;

    void run(const char *what, std::function<void()> write);
    // `write` returns what `then` gets on the main thread.
    template<typename R>
    void run(const char *what, std::function<R()> write, std::function<void(const R &)> then)
    {
        // The destructor waits for the worker, so `this` outlives every job; a call posted
        // to it is dropped if it is destroyed before the call is delivered.
        m_worker.start([this, what, write = std::move(write), then = std::move(then)] {
            std::optional<R> result;
            writeLogged(what, [&] { result = write(); });
            if (result)
                QMetaObject::invokeMethod(this, [then, result = std::move(*result)] { then(result); },
                                          Qt::QueuedConnection);
        });
    }

    // Returns once every edit asked for so far has run (the quit path, tests).
    void waitForDone() { m_worker.waitForDone(); }

private:
    QThreadPool m_worker;
};

} // namespace ferrow
