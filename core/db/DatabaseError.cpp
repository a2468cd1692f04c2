/*
 * Builds the readable text of a DatabaseError from SQLite's extended code and message, keeping
 * each part for callers.
 */
#include "DatabaseError.h"

#include <sqlite3.h>

namespace ferrow {

namespace {

QString describe(int extendedResultCode, const QString &message)
{
    // With no message, SQLite's generic text for the code is used instead.
    const QString reason = message.isEmpty() ? QString::fromUtf8(sqlite3_errstr(extendedResultCode)) : message;
    return QStringLiteral("The history database failed (SQLite %1): %2").arg(extendedResultCode).arg(reason);
}

} // namespace

// Failure gets the composed text; the raw message and SQL stay separate.
DatabaseError::DatabaseError(int extendedResultCode, QString message, QString sql)
    : Failure(describe(extendedResultCode, message))
    , m_extendedResultCode(extendedResultCode)
    , m_message(std::move(message))
    , m_sql(std::move(sql))
{
}

} // namespace ferrow
