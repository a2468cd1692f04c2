#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QStringList>

namespace ferrow::test {

// A helper program (the test window, xclip) run for one test, killed at its end. Its
// standard output is collected line by line.
class HelperProcess {
public:
    HelperProcess(const QString &program, const QStringList &arguments);
    ~HelperProcess();

    // Waits (processing events) until a line starting with prefix arrives; returns it,
    // or an empty array when the deadline passes or the process ends first.
    QByteArray waitForLine(const QByteArray &prefix, int timeoutMs = 5000);
    const QByteArrayList &lines();
    void kill();
    // SIGSTOP / SIGCONT: a program that hangs.
    void suspend(bool suspended);

    static QString testWindowProgram();

private:
    void collect();

    QProcess m_process;
    QByteArrayList m_lines;
    QByteArray m_partial;
};

} // namespace ferrow::test
