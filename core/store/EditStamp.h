#pragma once

#include "support/Timestamp.h"

#include <QString>

#include <algorithm>
#include <chrono>

namespace ferrow {

// The updatedAt of a local edit: now, but never earlier than 1 ms after the version it
// edits, so the edit wins newer-wins on every device, also over a version stamped by a
// device whose clock runs ahead.
struct EditStamp {
    static Timestamp after(Timestamp known, Timestamp now = Timestamp::now())
    {
        return std::max(now, known + std::chrono::milliseconds(1));
    }

    // The same as an SQL expression over the row's own updatedAt, with `now` bound to its
    // one parameter; it gives the stored date text form.
    static QString sql()
    {
        return QStringLiteral("max(?, coalesce(strftime('%Y-%m-%d %H:%M:%f', updatedAt, '+0.001 seconds'), ''))");
    }
};

} // namespace ferrow
