#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

#include <QList>
#include <QString>

namespace ferrow {

class Connection;
class Statement;

// Rows of table "item" as the panel's lists hold them. A statement loads a column whole,
// a megabyte for a megabyte text, so the text is left out of the select and read through
// SQLite's incremental I/O, which reads only the pages asked for. A text longer than
// kExcerptLength code units is held as its start, kExcerptLength units (one less where
// that would split a surrogate pair), in a string of its own. Each clip's kind is that of
// its whole text: a long text's start decides it (ClipClassifier::kindOfStart), or
// else the whole text is read once for it and dropped. Used inside the callable of one
// database access; throws as ItemRows::read does.
namespace ListedRows {

// Enough for a tile and for the link rule, which takes a link of up to 4,096 characters.
inline constexpr qsizetype kExcerptLength = 64 * 1024;

struct Row {
    ClipboardItem item;
    ClipKind kind = ClipKind::Text;
    bool excerpt = false; // the text is cut to kExcerptLength
};

// What a statement selects for readAll(): the item's columns with NULL for the text, then
// the row's rowid and the text's type.
QString columns();

// Every row of a statement that selects columns() first, on its connection.
QList<Row> readAll(Connection &db, Statement &statement);

} // namespace ListedRows

} // namespace ferrow
