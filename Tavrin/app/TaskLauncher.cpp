/*
 * Queues each coroutine body on its context's event loop; there runCatching awaits it and turns
 * any escaping std::exception into one critical log line.
 */
#include "TaskLauncher.h"

#include "support/Log.h"

#include <QMetaObject>

namespace ferrow::TaskLauncher {

namespace {

QCoro::Task<> runCatching(std::function<QCoro::Task<>()> body)
{
    try {
        co_await body();
    } catch (const std::exception &error) { // a Failure's what() is its description
        qCCritical(log::app).noquote() << "Background task failed:" << QString::fromUtf8(error.what());
    }
}

} // namespace

void start(QObject *context, std::function<QCoro::Task<>()> body)
{
    // Queued, so the body never starts inside the caller's own call stack.
    QMetaObject::invokeMethod(
        context, [body = std::move(body)]() mutable { runCatching(std::move(body)); }, Qt::QueuedConnection);
}

} // namespace ferrow::TaskLauncher
