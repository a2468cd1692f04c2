#pragma once

#include "support/Timestamp.h"

namespace ferrow {

// Whether a pulled version of a clip or pinboard replaces the local one. A later stamp
// always does. Equal stamps happen when two devices edit a row stamped ahead of both their
// clocks (each stamps it 1 ms later) and at the latest storable date; the server keeps the
// write it took last, and pulls come in that order, so a clean local row takes the pulled
// version. A dirty one keeps its edit: it goes out next and becomes the server's last write.
struct NewerWins {
    static bool pulledReplaces(Timestamp pulled, Timestamp local, bool localDirty)
    {
        return pulled > local || (pulled == local && !localDirty);
    }
};

} // namespace ferrow
