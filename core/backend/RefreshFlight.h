#pragma once

#include "SupabaseSession.h"

#include <QObject>

#include <exception>
#include <optional>

namespace ferrow {

// One token refresh in progress, shared by every caller that needs a fresh token
// meanwhile. Ends with a session, a failure, or neither (its answer was dropped
// because the user signed out or in meanwhile). finished() is emitted once; it is a
// plain signal because callers await it through QCoro.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    const std::optional<SupabaseSession> &session() const { return m_session; }
    std::exception_ptr error() const { return m_error; }

    void finish(std::optional<SupabaseSession> session, std::exception_ptr error)
    {
        Q_ASSERT(!m_done);
        m_session = std::move(session);
        m_error = error;
        m_done = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    std::optional<SupabaseSession> m_session;
    std::exception_ptr m_error;
    bool m_done = false;
};

} // namespace ferrow
