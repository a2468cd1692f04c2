#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace ferrow {

class Connection;

// The newest live clips as the recent-list observation reads them after every change.
// Reading every column of 500 clips, megabyte texts included, and comparing the whole
// lists cost tens of milliseconds and tens of megabytes per copy on a busy day; decoding
// 500 rows' small columns after every copy still cost milliseconds. So each fetch first
// reads a small key per clip (see kKeysSql) and reads whole rows only for the clips whose
// key is new. Two values are equal when their keys are.
// A list item holds at most kExcerptLength code units of its text: enough for a tile and
// for every rule of the classifier, which reads a prefix. A text cut there is named in
// `excerpts`; its kind is classified here from the whole text, and whoever pastes,
// copies or previews it reads the whole row again.
struct RecentClips {
    static constexpr qsizetype kExcerptLength = 64 * 1024;

    QList<ClipboardItem> items; // rows newest first, long texts cut to an excerpt
    QList<ClipKind> kinds;      // each item's kind, from its whole text
    QSet<QString> excerpts;     // ids of the items whose text is an excerpt
    QList<QByteArray> keys;     // the rows' keys in list order

    friend bool operator==(const RecentClips &a, const RecentClips &b) { return a.keys == b.keys; }

    // The fetch of an observation: one call at a time (the observation's own rule), each
    // inside one read, so keys and whole rows come from one snapshot. Keeps the last
    // value to reuse its rows.
    class Fetch {
    public:
        explicit Fetch(qint64 limit) : m_limit(limit), m_last(std::make_shared<RecentClips>()) {}
        RecentClips operator()(Connection &db) const;

    private:
        qint64 m_limit;
        std::shared_ptr<RecentClips> m_last;
    };
};

} // namespace ferrow
