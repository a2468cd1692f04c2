#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"
#include "store/ListedRows.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace ferrow {

class Connection;
class Statement;

// A list of clips as the panel holds it: rows in list order with long texts cut to their
// start (ListedRows), each clip's kind from its whole text and the ids of the cut ones, by
// id, and each row's key. A key tells one state of a live clip from another (see the .cpp), so two
// lists are equal when their keys are. Reading a list again takes every row whose key the
// last list held from it instead of reading it: after a copy, only the new clip is read.
// Whoever pastes, copies or previews a cut clip reads its whole row again.
struct ListedClips {
    static constexpr qsizetype kExcerptLength = ListedRows::kExcerptLength;

    QList<ClipboardItem> items;
    QHash<QString, ClipKind> kinds; // each item's kind, by id
    QSet<QString> excerpts;         // ids of the items whose text is cut
    QList<QByteArray> keys;         // each item's key

    friend bool operator==(const ListedClips &a, const ListedClips &b) { return a.keys == b.keys; }

    // Which rows a list holds, in its order: the SQL after "FROM item" (conditions, order,
    // limit), and what binds its parameters.
    struct Selection {
        QString sql;
        std::function<void(Statement &)> bind;
    };

    // The rows `selection` picks, within the caller's read, taking rows from `last` by key.
    static ListedClips read(Connection &db, const Selection &selection, const ListedClips &last);

    // The fetch of an observation of one selection: one call at a time (the observation's
    // own rule), each inside one read; keeps its value as the next one's `last`.
    class Fetch {
    public:
        explicit Fetch(Selection selection)
            : m_selection(std::move(selection)), m_last(std::make_shared<ListedClips>())
        {
        }
        ListedClips operator()(Connection &db) const;

    private:
        Selection m_selection;
        std::shared_ptr<ListedClips> m_last;
    };
};

} // namespace ferrow
