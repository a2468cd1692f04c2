#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace ferrow {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C in a terminal) into
// an orderly QCoreApplication::quit(), so the quit path runs instead of the process
// dying mid-write. The handler only writes one byte to a pipe; the event loop does the rest.
// Before the main loop runs (the start-up alert waits in a modal loop of its own) a signal
// dismisses the modal dialog instead, whose caller then ends the process.
// Every quit request (a signal, the tray's Quit, the session ending) ends the event loops
// even while a window refuses to close: Qt would otherwise drop the request when, say, the
// recovery-key sheet turns down its close.
// One instance per process, created on the main thread after the application object.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_installed; }
    // Whether a quit signal has come, also before the event loop runs: work that keeps the
    // launch from reaching it (the history file's one-time rebuild) stops on it.
    static bool wasRequested();

Q_SIGNALS:
    void quitRequested(int signalNumber);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSignal();
    static void quitApplication();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

} // namespace ferrow
