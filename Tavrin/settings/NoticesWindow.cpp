/*
 * Loads a text resource into a read-only, fixed-width text view inside a top-level window that
 * deletes itself when closed. open() keeps at most one window through a guarded static pointer. It
 * reuses that window for the same resource and replaces it for another. It returns null and leaves
 * any open window alone when the resource cannot be read.
 */
#include "settings/NoticesWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

// The notices live in the application library's resources, which a static library
// registers only when asked to.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace ferrow {

NoticesWindow::NoticesWindow(const QString &resource, const QString &text)
    : QWidget(nullptr, Qt::Window), m_resource(resource), m_text(new QPlainTextEdit(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Open-source licenses"));
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(640, 520);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString NoticesWindow::text() const
{
    return m_text->toPlainText();
}

NoticesWindow *NoticesWindow::open(const QString &resource)
{
    // The comma expression registers the resources exactly once, on the first call, before any
    // resource path is opened.
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
    static QPointer<NoticesWindow> shown;
    if (!shown || shown->m_resource != resource) {
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        // The QPointer becomes null once a closed window has deleted itself, and deleting null
        // does nothing.
        delete shown;
        shown = new NoticesWindow(resource, QString::fromUtf8(file.readAll()));
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

} // namespace ferrow
