#include "TaskLauncher.h"

#include "support/Failure.h"
#include "support/Log.h"

#include <QMetaObject>

namespace ferrow::TaskLauncher {

namespace {

QCoro::Task<> runCatching(std::function<QCoro::Task<>()> body)
{
    try {
        co_await body();
    } catch (const Failure &failure) {
        qCCritical(log::app).noquote() << "Background task failed:" << failure.description();
    } catch (const std::exception &error) {
        qCCritical(log::app).noquote() << "Background task failed:" << error.what();
    }
}

} // namespace

void start(QObject *context, std::function<QCoro::Task<>()> body)
{
    QMetaObject::invokeMethod(
        context, [body = std::move(body)]() mutable { runCatching(std::move(body)); }, Qt::QueuedConnection);
}

} // namespace ferrow::TaskLauncher
