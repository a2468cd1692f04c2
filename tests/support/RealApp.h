#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>

// Helpers for tests that start the real application as a process under Xvfb.
namespace ferrow::test {

// Waits for a condition while the event loop runs, checking every 20 ms, up to a deadline.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// This process's environment with home, settings and history in `folder`, on X11, so a
// started application never touches the user's own files.
inline QProcessEnvironment privateAppEnvironment(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Runs a command-line tool (xdotool, xclip) in `environment` with `input` on its standard
// input and returns what it printed, trimmed; empty when it could not run or took more than
// five seconds.
inline QString toolOutput(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments,
                          const QByteArray &input = {})
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(5000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace ferrow::test
