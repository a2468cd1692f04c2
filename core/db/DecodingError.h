#pragma once

#include "support/Failure.h"

#include <QString>

namespace ferrow {

// A column value that cannot become the requested type (NULL where a value is required,
// an integer where text is expected, malformed UTF-8, an unreadable date...). Names the
// column and the statement, never the value.
class DecodingError : public Failure {
public:
    DecodingError(QString column, QString problem, QString sql = {});

    const QString &column() const noexcept { return m_column; }
    const QString &problem() const noexcept { return m_problem; }
    const QString &sql() const noexcept { return m_sql; }

private:
    QString m_column;
    QString m_problem;
    QString m_sql;
};

} // namespace ferrow
