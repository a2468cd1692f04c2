#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace ferrow {

namespace detail {

template<typename T>
struct PoolOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template<>
struct PoolOutcome<void> {
    std::exception_ptr error;
};

} // namespace detail

// Runs work on the pool and resumes the awaiting coroutine on its own thread with the
// result, or rethrows what the work threw (QFuture would only carry QExceptions).
// The work must own everything it touches: the awaiting object may be gone by then.
template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> runOnPool(QThreadPool *pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto outcome = std::make_shared<detail::PoolOutcome<Result>>();
    co_await QtConcurrent::run(pool, [outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace ferrow
