#pragma once

#include "support/Failure.h"

#include <QString>

namespace ferrow {

// A failure reported by SQLite: the extended result code (its low byte is the primary
// code), SQLite's message and the statement's SQL text. Bound values are never part of
// it, so the error can be logged without leaking clip text.
class DatabaseError : public Failure {
public:
    DatabaseError(int extendedResultCode, QString message, QString sql = {});

    int resultCode() const noexcept { return m_extendedResultCode & 0xff; }
    int extendedResultCode() const noexcept { return m_extendedResultCode; }
    const QString &message() const noexcept { return m_message; }
    const QString &sql() const noexcept { return m_sql; }

private:
    int m_extendedResultCode;
    QString m_message;
    QString m_sql;
};

} // namespace ferrow
