#include "AppDelegate.h"

#include "QuitSignals.h"

#include <QApplication>

namespace ferrow {

int AppDelegate::run(QApplication &app)
{
    app.setApplicationName(QStringLiteral("Tavrin"));
    app.setApplicationVersion(QStringLiteral(FERROW_APP_VERSION));
    app.setQuitOnLastWindowClosed(false);
    QuitSignals signals_;
    return app.exec();
}

} // namespace ferrow
