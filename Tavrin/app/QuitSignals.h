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
// One instance per process, created on the main thread after the application object.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_installed; }

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void readSignal();
    static void quitApplication();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

} // namespace ferrow
