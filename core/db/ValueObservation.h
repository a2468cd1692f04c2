#pragma once

#include "DatabaseWriter.h"
#include "ObservationCore.h"
#include "ObservationToken.h"
#include "support/Failure.h"

#include <QObject>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ferrow {

// A query whose value is re-fetched after every committed write that touched a table it
// reads; the tables are learnt from the statements the fetch prepares, anew at each fetch.
// Not running until start(): then the first value (or error) is delivered synchronously,
// before start() returns. Later values are delivered queued on the context's thread (the
// main thread for the application) after commits from any thread, and only when they
// differ from the last value delivered. Later fetches run on a worker thread where the
// database reads beside its writes (a pool) and on the context's thread otherwise (an
// in-memory queue). One fetch runs at a time, so a burst of commits costs a few fetches,
// not one each. An error is reported and the observation goes on.
template<std::equality_comparable T>
class ValueObservation {
public:
    using Fetch = std::function<T(Connection &)>;
    using OnChange = std::function<void(const T &)>;
    using OnError = std::function<void(const Failure &)>;

    explicit ValueObservation(Fetch fetch) : m_fetch(std::move(fetch)) {}

    ObservationToken start(DatabaseWriter &writer, QObject *context, OnError onError, OnChange onChange) const
    {
        Q_ASSERT(context);
        auto state = std::make_shared<State>(m_fetch, std::move(onError), std::move(onChange));
        auto core = std::make_shared<ObservationCore>(
            writer.weak_from_this(), context,
            [state](DatabaseWriter &db, ObservationCore &core) { return state->refresh(db, core); },
            writer.readsRunBesideWrites());
        writer.observationBroker().add(core);
        core->start();
        return ObservationToken(core);
    }

private:
    // onChange and onError run on the context's thread only; fetch and last run in one
    // fetch at a time (see ObservationCore).
    struct State : std::enable_shared_from_this<State> {
        State(Fetch f, OnError e, OnChange c) : fetch(std::move(f)), onError(std::move(e)), onChange(std::move(c)) {}

        ObservationCore::Delivery refresh(DatabaseWriter &db, ObservationCore &core)
        {
            std::optional<T> value;
            try {
                core.setRegion(db.readRecordingRegion([&](Connection &c) { value.emplace(fetch(c)); }));
            } catch (const Failure &failure) {
                return failed(failure);
            } catch (const std::exception &error) {
                return failed(Failure(QString::fromUtf8(error.what())));
            }
            if (last && *last == *value)
                return {};
            last = *value;
            return [self = this->shared_from_this(), value = std::move(*value)] { self->onChange(value); };
        }

        ObservationCore::Delivery failed(const Failure &failure)
        {
            return [self = this->shared_from_this(), failure] {
                if (self->onError)
                    self->onError(failure);
            };
        }

        Fetch fetch;
        OnError onError;
        OnChange onChange;
        std::optional<T> last;
    };

    Fetch m_fetch;
};

} // namespace ferrow
