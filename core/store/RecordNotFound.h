#pragma once

#include "support/Failure.h"

namespace ferrow {

// A record update named an id that no row of its table has.
class RecordNotFound : public Failure {
public:
    RecordNotFound(QString table, QString id);

    const QString &table() const noexcept { return m_table; }

private:
    QString m_table;
};

} // namespace ferrow
