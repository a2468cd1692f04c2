#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace ferrow {

// One piece of work on a thread pool whose result or exception a coroutine collects:
//
//     PoolJob<Batch> job(&pool, [copies...] { return ...; });
//     co_await job.future;
//     Batch batch = job.take(); // rethrows what the work threw
//
// The work must own everything it touches: the coroutine's object may be gone by then.
// Deliberately not a coroutine taking the work as a parameter: GCC 12 copies closure
// parameters of coroutines shallowly and destroys their captures twice.
template<typename Result>
class PoolJob {
public:
    template<typename Work>
    PoolJob(QThreadPool *pool, Work work)
    {
        future = QtConcurrent::run(pool, [outcome = m_outcome, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>)
                    work();
                else
                    outcome->value.emplace(work());
            } catch (...) {
                outcome->error = std::current_exception();
            }
        });
    }

    QFuture<void> future;

    Result take()
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_outcome->value);
    }

private:
    struct Value {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    struct Done {
        std::exception_ptr error;
    };
    std::shared_ptr<std::conditional_t<std::is_void_v<Result>, Done, Value>> m_outcome =
        std::make_shared<std::conditional_t<std::is_void_v<Result>, Done, Value>>();
};

} // namespace ferrow
