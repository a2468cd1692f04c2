#pragma once

#include "db/DatabaseDate.h"
#include "support/Timestamp.h"

#include <QString>

#include <algorithm>
#include <chrono>

namespace ferrow {

// The updatedAt of a local edit: now, but never earlier than 1 ms after the version it
// edits, so the edit wins newer-wins on every device, also over a version stamped by a
// device whose clock runs ahead. Never past the latest date the history can store: at that
// limit the edit takes the version's own stamp, and the tie goes to the later write.
struct EditStamp {
    static Timestamp after(Timestamp known, Timestamp now = Timestamp::now())
    {
        return std::min(std::max(now, known + std::chrono::milliseconds(1)), Timestamp::latest());
    }

    // The same as an SQL expression over the row's own updatedAt, with `now` bound to its
    // one parameter; it gives the stored date text form. SQLite's date functions stop at
    // the same limit and give NULL past it, so the stamp itself stands in there.
    static QString sql()
    {
        const QString latest = DatabaseDate::toText(Timestamp::latest());
        return QStringLiteral("min('%1', max(?, coalesce(strftime('%Y-%m-%d %H:%M:%f', updatedAt, '+0.001 seconds'),"
                              " strftime('%Y-%m-%d %H:%M:%f', updatedAt), '')))")
            .arg(latest);
    }
};

} // namespace ferrow
