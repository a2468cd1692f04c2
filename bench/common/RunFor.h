#pragma once

#include <QEventLoop>
#include <QTimer>

namespace ferrow::bench {

// Runs the calling thread's event loop for `ms`: it sleeps between events, so its waiting is
// not counted as the application's CPU.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace ferrow::bench
