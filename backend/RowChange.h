#pragma once

#include "HttpMessage.h"

#include <QList>

namespace ferrow::service {

// A committed change of one row of a user's synchronised tables, for the realtime fan-out.
struct RowChange {
    QString userId;
    QString table;
    QString type; // "INSERT", "UPDATE" or "DELETE"
    // JSON texts, parsed only when a subscribed socket needs them.
    QByteArray record;
    QByteArray oldRecord;
};

struct ServiceResult {
    HttpResponse response;
    QList<RowChange> changes;
};

} // namespace ferrow::service
