#include "QuitSignals.h"

#include "support/Log.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ferrow {

namespace {

int gPipe[2] = {-1, -1};
volatile std::sig_atomic_t gRequested = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void forwardSignal(int signalNumber)
{
    const int saved = errno;
    gRequested = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(log::lifecycle) << "Cannot watch for quit signals:" << strerror(errno);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    connect(this, &QuitSignals::quitRequested, this, &QuitSignals::quitApplication, Qt::QueuedConnection);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_installed = true;
}

QuitSignals::~QuitSignals()
{
    if (!m_installed)
        return;
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    m_notifier.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

bool QuitSignals::wasRequested()
{
    return gRequested != 0;
}

void QuitSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1) {
        qCInfo(log::lifecycle) << "Quitting on signal" << int(byte);
        Q_EMIT quitRequested(int(byte));
    }
}

// QCoreApplication::quit() and the session manager send the application a Quit event, which
// Qt turns into closing every window and cancels when one refuses. A quit asked for by the
// user or the session is final: end the loops without asking the windows.
bool QuitSignals::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        QCoreApplication::exit(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QuitSignals::quitApplication()
{
    QCoreApplication::quit();
    // quit() does nothing until the main loop runs, and the fatal start-up alert shows
    // before it, in its own modal loop: end that loop too. A modal dialog open while the
    // main loop runs is closed by quit() already.
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        dialog->reject();
}

} // namespace ferrow
