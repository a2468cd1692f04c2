/*
 * Builds a message naming the column and problem, never the value, and keeps both with the
 * statement for callers.
 */
#include "DecodingError.h"

namespace ferrow {

DecodingError::DecodingError(QString column, QString problem, QString sql)
    : Failure(QStringLiteral("The history database holds a value that cannot be read (column %1: %2)")
                  .arg(column, problem))
    , m_column(std::move(column))
    , m_problem(std::move(problem))
    , m_sql(std::move(sql))
{
}

} // namespace ferrow
