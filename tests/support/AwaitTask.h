#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ferrow::test {

// Runs a coroutine to its end inside a local event loop and returns its value or
// rethrows its exception. QCoro 0.8's waitFor never returns when the task throws, so
// the task is awaited inside an outer coroutine that catches; a deadline turns a hang
// into a test failure instead of a stuck ctest. A timed-out coroutine keeps running (QCoro
// cannot cancel one) and frees itself only when it ends.
struct TaskTimeout : std::runtime_error {
    TaskTimeout() : std::runtime_error("coroutine did not finish before its deadline") {}
};

namespace detail {

template<typename T>
struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

template<typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

template<typename T>
T awaitTask(QCoro::Task<T> &&task, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    QEventLoop loop;
    outcome->loop = &loop;
    auto driver = detail::driveTask<T>(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    if (!outcome->done) {
        ADD_FAILURE() << "coroutine timed out after " << deadline.count() << " ms";
        throw TaskTimeout();
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace ferrow::test
