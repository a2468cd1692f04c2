/*
 * Runs a helper program with its stderr forwarded and gathers its stdout lazily: lines() and
 * waitForLine() pull whatever output has arrived, split it into complete lines and keep every line
 * for the object's lifetime. The destructor kills the program, and suspend() stops or resumes it
 * by signal.
 */
#include "HelperProcess.h"

#include <QTest>

#include <signal.h>

namespace ferrow::test {

HelperProcess::HelperProcess(const QString &program, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
}

HelperProcess::~HelperProcess()
{
    kill();
}

QString HelperProcess::testWindowProgram()
{
    return QStringLiteral(FERROW_X11_TEST_WINDOW);
}

void HelperProcess::collect()
{
    // A fragment with no newline stays in m_partial until a later read completes it, so "rea" then
    // "dy 42\n" gives the single line "ready 42".
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

const QByteArrayList &HelperProcess::lines()
{
    collect();
    return m_lines;
}

QByteArray HelperProcess::waitForLine(const QByteArray &prefix, int timeoutMs)
{
    QByteArray found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QByteArray &line : lines()) {
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            // Ending the wait once the program has exited means a helper that dies early does not
            // cost the whole timeout; found then stays empty.
            return m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}

void HelperProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace ferrow::test

namespace ferrow::test {

void HelperProcess::suspend(bool suspended)
{
    ::kill(pid_t(m_process.processId()), suspended ? SIGSTOP : SIGCONT);
}

} // namespace ferrow::test
