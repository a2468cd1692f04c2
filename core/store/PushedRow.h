#pragma once

#include "support/Timestamp.h"

#include <QString>

namespace ferrow {

// One row as a push sent it: markClean clears the dirty flag only while the row still
// carries this updatedAt, so an edit committed during the push goes out with the next one.
struct PushedRow {
    QString id;
    Timestamp updatedAt;
};

} // namespace ferrow
