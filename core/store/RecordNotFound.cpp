#include "RecordNotFound.h"

namespace ferrow {

// The id is a UUID we made, not user text, so it may appear in the description.
RecordNotFound::RecordNotFound(QString table, QString id)
    : Failure(QStringLiteral("No row of table %1 has the id %2.").arg(table, id))
    , m_table(std::move(table))
{
}

} // namespace ferrow
