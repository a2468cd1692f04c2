// Search and the panel's lists of ItemRepository.
#include "ItemRepository.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ItemRows.h"

#include <QChar>

#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace ferrow {
namespace {

// A code point counts as part of a word when its Unicode category is a letter, a mark or a number.
// Every other category (punctuation, symbols, separators, controls, surrogates) ends the current
// term in ftsPattern.
bool isWordCharacter(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Doubling each inner quote makes the term one FTS string, so query syntax inside it is matched
// literally: `a"b` becomes `"a""b"`.
QString quoted(const QString &term)
{
    QString escaped = term;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// The newest live clips of `scope`, at most `limit` (all of them for a negative limit).
ListedClips::Selection newestInScope(const ClipScope &scope, qint64 limit)
{
    // Each scope returns its own clause with a binder that captures its values by copy, so the
    // Selection outlives this call. A negative limit is bound unchanged, and SQLite reads a
    // negative LIMIT as no limit, which is how "all of them" comes about.
    switch (scope.which) {
    case ClipScope::Case::all:
        break;
    case ClipScope::Case::pinned:
        return {QStringLiteral("WHERE deletedAt IS NULL AND pinned = 1 ORDER BY sequence DESC LIMIT ?"),
                [limit](Statement &statement) { statement.bindAll(limit); }};
    case ClipScope::Case::folder:
        // By the pinboard's index: the planner's choice walks every live clip.
        return {QStringLiteral("INDEXED BY item_on_folderID WHERE folderID = ? AND deletedAt IS NULL"
                               " ORDER BY sequence DESC LIMIT ?"),
                [id = scope.folderID, limit](Statement &statement) { statement.bindAll(id, limit); }};
    }
    // The all scope breaks out of the switch and lands here: every live clip, newest sequence
    // first.
    return {QStringLiteral("WHERE deletedAt IS NULL ORDER BY sequence DESC LIMIT ?"),
            [limit](Statement &statement) { statement.bindAll(limit); }};
}

// Whole rows, as ItemRows reads them.
QList<ClipboardItem> selectWhole(Connection &db, const ListedClips::Selection &selection)
{
    // selection.sql must start with a clause that may follow "FROM item" (WHERE or INDEXED BY).
    // The sixteen columns come first, in the order ItemRows::readAll reads them.
    Statement statement(db, QStringLiteral("SELECT %1 FROM item %2").arg(ItemRows::columns(), selection.sql));
    selection.bind(statement);
    return ItemRows::readAll(statement);
}

// The rowids of the best `limit` live matches (all of them for a negative limit). Walks
// the index newest rowid first and stops once no unseen match can have a larger sequence
// than the worst of those kept: see ItemRepository on why that is W rowids below it.
// Within `scope` the same stop holds: it holds for any clips.
QList<qint64> newestMatches(Connection &db, const QString &pattern, qint64 limit, const ClipScope &scope)
{
    // The pinned scope adds a condition without a parameter. The folder scope adds one
    // placeholder, bound as parameter 2 after the pattern.
    const QString within = scope.which == ClipScope::Case::pinned ? QStringLiteral(" AND item.pinned = 1")
        : scope.which == ClipScope::Case::folder                 ? QStringLiteral(" AND item.folderID = ?")
                                                                 : QString();
    Statement matches(db, QStringLiteral("SELECT item.rowid, item.sequence FROM item_fts"
                                         " JOIN item ON item.rowid = item_fts.rowid"
                                         " WHERE item_fts MATCH ? AND item.deletedAt IS NULL%1"
                                         " ORDER BY item_fts.rowid DESC")
                              .arg(within));
    matches.bind(1, pattern);
    if (scope.which == ClipScope::Case::folder)
        matches.bind(2, scope.folderID);
    using Hit = std::pair<qint64, qint64>; // sequence, rowid
    // The heap is ordered by (sequence, rowid) with the smallest on top, so the kept hit with the
    // lowest sequence is both the one tested for the stop and the one dropped when the heap
    // overflows.
    std::priority_queue<Hit, std::vector<Hit>, std::greater<>> best; // the worst kept on top
    // full() is never true for a negative limit, so then every match is walked and kept.
    const auto full = [&] { return limit >= 0 && qint64(best.size()) >= limit; };
    while (matches.step()) {
        const qint64 rowid = matches.integer(0);
        // For example, if the worst kept hit has rowid 500 and the window is W, the first match
        // with a rowid below 500 − W ends the walk.
        if (full() && rowid < best.top().second - ItemRepository::inPlaceBumpWindow)
            break;
        best.emplace(matches.integer(1), rowid);
        // Pushing before popping means a new hit with the lowest sequence is itself the one
        // dropped, so the heap stays at `limit` entries.
        if (limit >= 0 && qint64(best.size()) > limit)
            best.pop();
    }
    // The rowids come out worst sequence first. Their order does not matter, since kByRowids sorts
    // the rows again by sequence.
    QList<qint64> rowids;
    for (; !best.empty(); best.pop())
        rowids << best.top().second;
    return rowids;
}

// One statement for any number of rows: a JSON array binds as one parameter.
const QString kByRowids =
    QStringLiteral("WHERE rowid IN (SELECT value FROM json_each(?)) ORDER BY sequence DESC, rowid DESC");

// {3, 17} gives "[3,17]", and an empty list gives "[]", which json_each reads as no rows, so the
// select returns nothing.
QString jsonArray(const QList<qint64> &values)
{
    QStringList texts;
    for (const qint64 value : values)
        texts << QString::number(value);
    return u'[' + texts.join(u',') + u']';
}

} // namespace

QList<ClipboardItem> ItemRepository::recent(qint64 limit) const
{
    return m_database.writer().read([&](Connection &db) { return selectWhole(db, newestInScope(ClipScope::all(), limit)); });
}

// The query runs on each fetch of the observation, not here. The limit is captured by value.
ValueObservation<QList<ClipboardItem>> ItemRepository::observeRecent(qint64 limit) const
{
    return ValueObservation<QList<ClipboardItem>>(
        [limit](Connection &db) { return selectWhole(db, newestInScope(ClipScope::all(), limit)); });
}

QList<ClipboardItem> ItemRepository::pinned() const
{
    // A limit of -1 lists every live pinned clip.
    return m_database.writer().read([](Connection &db) { return selectWhole(db, newestInScope(ClipScope::pinned(), -1)); });
}

QList<ClipboardItem> ItemRepository::inFolder(const QString &folderID, qint64 limit) const
{
    return m_database.writer().read(
        [&](Connection &db) { return selectWhole(db, newestInScope(ClipScope::folder(folderID), limit)); });
}

// Splits the text into runs of word characters and quotes each run. The terms are joined by
// spaces, and the last one gets a star so a word still being typed matches as a prefix. For
// example, `foo-bar b` becomes `"foo" "bar" "b"*`. Text with no word character gives an empty
// string.
QString ItemRepository::ftsPattern(QStringView text)
{
    QStringList terms;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate without a following low one is classified by its own code unit, whose
        // category is a surrogate, so it splits terms.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (isWordCharacter(codePoint)) {
            current += text.mid(i, pair ? 2 : 1);
        } else if (!current.isEmpty()) {
            terms << quoted(current);
            current.clear();
        }
        // For a pair, this skips the low surrogate already taken with the high one.
        i += pair ? 1 : 0;
    }
    if (!current.isEmpty())
        terms << quoted(current);
    if (terms.isEmpty())
        return {};
    terms.last() += u'*';
    return terms.join(u' ');
}

QList<ClipboardItem> ItemRepository::search(const QString &query, qint64 limit) const
{
    // An empty pattern falls back to the newest clips, so a query of only spaces or punctuation
    // lists recent(limit).
    const QString pattern = ftsPattern(query.trimmed());
    if (pattern.isEmpty())
        return recent(limit);
    // A limit of 0 returns early, before the full-text walk and the select.
    if (limit == 0)
        return {};
    return m_database.writer().read([&](Connection &db) {
        return ItemRows::select(db, QStringLiteral("SELECT %1 FROM item %2").arg(ItemRows::columns(), kByRowids),
                                jsonArray(newestMatches(db, pattern, limit, ClipScope::all())));
    });
}

ListedClips ItemRepository::searchListed(const QString &query, qint64 limit, const ClipScope &scope,
                                         const ListedClips &last) const
{
    const QString pattern = ftsPattern(query.trimmed());
    // Here a limit of 0 is checked before the pattern, so even an empty query yields an empty
    // list.
    if (limit == 0)
        return {};
    return m_database.writer().read([&](Connection &db) {
        if (pattern.isEmpty())
            return ListedClips::read(db, newestInScope(scope, limit), last);
        const QString rowids = jsonArray(newestMatches(db, pattern, limit, scope));
        // The binder captures rowids by reference, which holds because ListedClips::read runs
        // before this lambda returns.
        return ListedClips::read(db, {kByRowids, [&rowids](Statement &statement) { statement.bind(1, rowids); }},
                                 last);
    });
}

ValueObservation<ListedClips> ItemRepository::observeListed(qint64 limit) const
{
    // The Fetch keeps its last list between fetches, so a refresh reads only the rows whose keys
    // changed.
    return ValueObservation<ListedClips>(ListedClips::Fetch(newestInScope(ClipScope::all(), limit)));
}

ValueObservation<QHash<QString, qint64>> ItemRepository::observePinboardCounts(qint64 cap) const
{
    // min(count(*), ?) caps each pinboard's count at `cap`. Pinboards that are deleted, or that
    // hold no live clip, get no entry in the hash.
    return ValueObservation<QHash<QString, qint64>>([cap](Connection &db) {
        // By the pinboard's index, so the count reads the filed clips only.
        Statement statement(db, QStringLiteral("SELECT folderID, min(count(*), ?) FROM item INDEXED BY item_on_folderID"
                                               " WHERE folderID IN (SELECT id FROM folder WHERE deletedAt IS NULL)"
                                               " AND deletedAt IS NULL GROUP BY folderID"));
        statement.bind(1, cap);
        QHash<QString, qint64> counts;
        while (statement.step())
            counts.insert(statement.text(0), statement.integer(1));
        return counts;
    });
}

} // namespace ferrow
