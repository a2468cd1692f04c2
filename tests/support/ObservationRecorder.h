#pragma once

#include "db/DatabaseWriter.h"
#include "db/ValueObservation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace ferrow::test {

// Collects the deliveries of one observation and lets a test wait for the n-th one by
// running the event loop until it arrives or a deadline passes (never by sleeping).
// Use on the thread that runs the event loop (the test's main thread).
template<typename T>
class ObservationRecorder {
public:
    void start(const ValueObservation<T> &observation, DatabaseWriter &writer)
    {
        m_token = observation.start(
            writer, &m_context,
            [this](const Failure &failure) {
                m_errors.push_back(failure.description());
                wake();
            },
            [this](const T &value) {
                m_values.push_back(value);
                m_threads.push_back(QThread::currentThread());
                wake();
            });
    }

    void stop() { m_token.cancel(); }

    // True when at least n values (errors included) arrived before the deadline.
    bool waitForDeliveries(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        if (deliveries() >= n)
            return true;
        QEventLoop loop;
        m_target = n;
        m_loop = &loop;
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        return deliveries() >= n;
    }

    // Runs what is already queued, so a test can assert that nothing was delivered.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    const std::vector<T> &values() const { return m_values; }
    const std::vector<QString> &errors() const { return m_errors; }
    // The thread of each value's delivery.
    const std::vector<QThread *> &threads() const { return m_threads; }
    std::size_t deliveries() const { return m_values.size() + m_errors.size(); }

private:
    void wake()
    {
        if (m_loop && deliveries() >= m_target)
            m_loop->quit();
    }

    QObject m_context;
    ObservationToken m_token;
    std::vector<T> m_values;
    std::vector<QString> m_errors;
    std::vector<QThread *> m_threads;
    QEventLoop *m_loop = nullptr;
    std::size_t m_target = 0;
};

} // namespace ferrow::test
