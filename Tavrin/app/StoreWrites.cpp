#include "StoreWrites.h"

#include <QGuiApplication>

namespace ferrow {

StoreWrites::StoreWrites(QObject *parent) : QObject(parent)
{
    m_worker.setMaxThreadCount(1); // in the order asked: a pin and its unpin never swap
    // An edit asked for just before quitting or logging out is written before the end.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QCoreApplication::aboutToQuit, this, &StoreWrites::waitForDone);
        connect(app, &QGuiApplication::commitDataRequest, this, &StoreWrites::waitForDone);
    }
}

StoreWrites::~StoreWrites()
{
    m_worker.waitForDone();
}

void StoreWrites::run(const char *what, std::function<void()> write)
{
    m_worker.start([what, write = std::move(write)] { writeLogged(what, write); });
}

} // namespace ferrow
