#pragma once

#include "support/Timestamp.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace ferrow {

class Connection;

// One row as a push sent it: markClean clears the dirty flag only while the row still
// carries this updatedAt, so an edit committed during the push goes out with the next one.
struct PushedRow {
    QString id;
    Timestamp updatedAt;

    // Clears `dirty` of the pushed rows of `table` ("item" or "folder") that still carry
    // their pushed updatedAt; rows changed since, or gone, are left alone. Runs inside the
    // caller's write.
    static void markClean(Connection &db, QStringView table, const QList<PushedRow> &pushed);
};

} // namespace ferrow
