#include "BackgroundSearch.h"

#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <mutex>
#include <optional>

namespace ferrow {

namespace {

struct Request {
    quint64 generation;
    QString query;
    qint64 limit;
    ClipScope scope;
    BackgroundSearch::OnResult onResult;
    BackgroundSearch::OnError onError;
};

// One worker at a time searches: keystrokes would only compete for the database.
QThreadPool &searchPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool; // never destroyed: a search may still run while statics go at exit
}

} // namespace

// Shared by the owner and the running worker.
// - m_generation: the newest request's number, written on the context's thread under
//   m_mutex and read there by deliveries; a delivery for an older number is dropped.
// - m_pending, m_running, m_last (the last answer, lent to the next query): guarded by
//   m_mutex.
// - m_items, m_context: set once, then only read.
struct BackgroundSearch::State : std::enable_shared_from_this<State> {
    State(ItemRepository items, QObject *context) : m_items(std::move(items)), m_context(context) {}

    void runPending()
    {
        for (;;) {
            std::optional<Request> request;
            {
                std::lock_guard lock(m_mutex);
                if (!m_pending) {
                    m_running = false;
                    return;
                }
                request = std::move(m_pending);
                m_pending.reset();
            }
            deliver(*request, run(*request));
        }
    }

    std::function<void()> run(const Request &request)
    {
        try {
            ListedClips answer = m_items.searchListed(request.query, request.limit, request.scope, last());
            keep(answer);
            return [answer = std::move(answer), onResult = request.onResult] { onResult(answer); };
        } catch (const Failure &failure) {
            return errorDelivery(request, failure);
        } catch (const std::exception &error) {
            return errorDelivery(request, Failure(QString::fromUtf8(error.what())));
        }
    }

    ListedClips last()
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

    // An answer cancelled meanwhile is not kept: whoever cancelled wants its memory back.
    void keep(const ListedClips &answer)
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled)
            m_last = answer;
    }

    static std::function<void()> errorDelivery(const Request &request, const Failure &failure)
    {
        return [onError = request.onError, failure] {
            if (onError)
                onError(failure);
        };
    }

    void deliver(const Request &request, std::function<void()> delivery)
    {
        std::lock_guard lock(m_mutex);
        if (request.generation != m_generation || m_cancelled)
            return; // overtaken already: nobody waits for it
        QMetaObject::invokeMethod(
            m_context,
            [weak = weak_from_this(), generation = request.generation, delivery = std::move(delivery)] {
                const auto state = weak.lock();
                if (state && !state->m_cancelled && generation == state->m_generation)
                    delivery();
            },
            Qt::QueuedConnection);
    }

    const ItemRepository m_items;
    QObject *const m_context;
    std::mutex m_mutex;
    quint64 m_generation = 0;
    bool m_cancelled = false;
    bool m_running = false;
    std::optional<Request> m_pending;
    ListedClips m_last;
};

BackgroundSearch::BackgroundSearch(ItemRepository items, QObject *context)
    : m_state(std::make_shared<State>(std::move(items), context))
{
}

BackgroundSearch::~BackgroundSearch()
{
    cancel();
}

void BackgroundSearch::search(const QString &query, qint64 limit, const ClipScope &scope, OnResult onResult,
                              OnError onError)
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_cancelled = false;
    m_state->m_pending =
        Request{++m_state->m_generation, query, limit, scope, std::move(onResult), std::move(onError)};
    if (m_state->m_running)
        return; // the running worker takes it next
    m_state->m_running = true;
    searchPool().start([state = m_state] { state->runPending(); });
}

void BackgroundSearch::cancel()
{
    // Under the lock: a delivery being posted right now is either posted before (and then
    // dropped on arrival) or sees the flag.
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_cancelled = true;
    ++m_state->m_generation;
    m_state->m_pending.reset();
    m_state->m_last = {};
}

} // namespace ferrow
