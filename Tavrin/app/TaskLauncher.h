#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace ferrow::TaskLauncher {

// Starts a coroutine on the next turn of the context's event loop and lets it run
// detached. A failure inside it is caught and logged: with our QCoro an exception in a
// task nobody awaits would otherwise vanish. Nothing runs when the context is gone first.
void start(QObject *context, std::function<QCoro::Task<>()> body);

} // namespace ferrow::TaskLauncher
