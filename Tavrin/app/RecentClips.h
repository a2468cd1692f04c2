#pragma once

#include "store/ClipboardItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace ferrow {

class Connection;

// The newest live clips as the recent-list observation reads them after every change.
// Reading every column of 500 clips, megabyte texts included, and comparing the whole
// lists cost tens of milliseconds and tens of megabytes per copy on a busy day. So each
// fetch reads every column but the text and the file list (which follows the text), and
// reads whole rows only for the clips that are new or whose other columns changed; a text
// never changes without its content hash or its update time. Two values are equal when
// those smaller columns are.
struct RecentClips {
    QList<ClipboardItem> items; // whole rows, newest first
    QList<ClipboardItem> keys;  // the same rows without text and file list

    friend bool operator==(const RecentClips &a, const RecentClips &b) { return a.keys == b.keys; }

    // The fetch of an observation: one call at a time (the observation's own rule), each
    // inside one read, so keys and whole rows come from one snapshot. Keeps the last
    // whole rows to reuse them.
    class Fetch {
    public:
        explicit Fetch(qint64 limit) : m_limit(limit), m_last(std::make_shared<QHash<QString, Entry>>()) {}
        RecentClips operator()(Connection &db) const;

    private:
        struct Entry {
            ClipboardItem key;
            ClipboardItem item;
        };
        qint64 m_limit;
        std::shared_ptr<QHash<QString, Entry>> m_last;
    };
};

} // namespace ferrow
