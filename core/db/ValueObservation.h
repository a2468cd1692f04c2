#pragma once

#include "DatabaseWriter.h"
#include "ObservationCore.h"
#include "ObservationToken.h"
#include "support/Failure.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ferrow {

// A query whose value is re-fetched after every committed write that touched a table it
// reads; the tables are learnt from the statements the fetch prepares, anew at each fetch.
// Not running until start(): then the first value (or error) is delivered synchronously,
// before start() returns; later ones are queued to the context's thread (the main thread
// for the application) after commits from any thread, several commits possibly
// coalesced into one delivery. Every delivery is the whole value, equal to the previous
// one or not. An error is reported and the observation goes on.
template<typename T>
class ValueObservation {
public:
    using Fetch = std::function<T(Connection &)>;
    using OnChange = std::function<void(const T &)>;
    using OnError = std::function<void(const Failure &)>;

    explicit ValueObservation(Fetch fetch) : m_fetch(std::move(fetch)) {}

    ObservationToken start(DatabaseWriter &writer, QObject *context, OnError onError, OnChange onChange) const
    {
        Q_ASSERT(context);
        auto refresh = [fetch = m_fetch, onError = std::move(onError), onChange = std::move(onChange)](
                           DatabaseWriter &db, ObservationCore &core) {
            std::optional<T> value;
            try {
                core.setRegion(db.readRecordingRegion([&](Connection &c) { value.emplace(fetch(c)); }));
            } catch (const Failure &failure) {
                if (onError && !core.isCancelled())
                    onError(failure);
                return;
            } catch (const std::exception &error) {
                if (onError && !core.isCancelled())
                    onError(Failure(QString::fromUtf8(error.what())));
                return;
            }
            if (!core.isCancelled())
                onChange(*value);
        };
        auto core = std::make_shared<ObservationCore>(writer.weak_from_this(), context, std::move(refresh));
        writer.observationBroker().add(core);
        core->refreshNow();
        return ObservationToken(core);
    }

private:
    Fetch m_fetch;
};

} // namespace ferrow
