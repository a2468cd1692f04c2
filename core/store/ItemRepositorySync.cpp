#include "ItemRepository.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ContentHasher.h"
#include "store/DuplicateMerge.h"
#include "store/ItemRows.h"
#include "store/NewerWins.h"

namespace ferrow {

QList<ClipboardItem> ItemRepository::dirtyItems(qint64 limit) const
{
    return m_database.writer().read([&](Connection &db) {
        return ItemRows::select(db,
                                QStringLiteral("SELECT %1 FROM item\nWHERE dirty = 1 AND contentType IN ('text', 'richText')"
                                               "\nORDER BY sequence ASC\nLIMIT ?")
                                    .arg(ItemRows::columns()),
                                limit);
    });
}

void ItemRepository::markClean(const QList<PushedRow> &pushed) const
{
    if (pushed.isEmpty())
        return;
    m_database.writer().write([&](Connection &db) { PushedRow::markClean(db, u"item", pushed); });
}

QString ItemRepository::localContentHash(const ClipboardItem &item)
{
    const bool isText = item.contentType == ContentType::Text || item.contentType == ContentType::RichText;
    if (isText && item.text)
        return ContentHasher::hash(*item.text);
    return item.contentHash;
}

std::optional<QString> ItemRepository::validFolderID(const std::optional<QString> &folderID, Connection &db,
                                                     const StoredIds &folders)
{
    if (!folderID)
        return std::nullopt;
    const QString id = folders.stored(*folderID);
    Statement statement(db, QStringLiteral("SELECT 1 FROM folder WHERE id = ?"));
    statement.bind(1, id);
    return statement.step() ? std::optional(id) : std::nullopt;
}

namespace {

// Whether two versions of one clip say the same: what a row carries apart from its hash and
// size, whose local forms differ from the sent ones.
bool sameVersion(const ClipboardItem &a, const ClipboardItem &b)
{
    return a.contentType == b.contentType && a.text == b.text && a.pinned == b.pinned && a.folderID == b.folderID
        && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt && a.deletedAt == b.deletedAt;
}

} // namespace

bool ItemRepository::applyFromServer(const ClipboardItem &pulled) const
{
    return m_database.writer().write([&](Connection &db) {
        const auto folders = pulled.folderID ? StoredIds::probe(db, u"folder", *pulled.folderID) : StoredIds();
        return applyFromServer(db, pulled, StoredIds::probe(db, u"item", pulled.id), folders);
    });
}

bool ItemRepository::applyFromServer(Connection &db, const ClipboardItem &pulled, const StoredIds &items,
                                     const StoredIds &folders)
{
    // A peer's id in another case is the same clip: stored twice, each pull would find
    // neither twin again and the history would double. A replaced row takes the lower-case id.
    ClipboardItem stored = pulled;
    stored.id = pulled.id.toLower();
    const auto local = ItemRows::fetch(db, items.stored(pulled.id));
    stored.contentHash = localContentHash(pulled);
    stored.folderID = validFolderID(pulled.folderID, db, folders);
    stored.dirty = false;
    if (!local) {
        stored.sequence = nextSequence(db);
        ItemRows::insert(db, stored);
        return true;
    }
    if (!NewerWins::pulledReplaces(pulled.updatedAt, local->updatedAt, local->dirty))
        return false;
    stored.sequence = local->sequence;
    stored.sourceAppBundleID = local->sourceAppBundleID;
    stored.sourceAppName = local->sourceAppName;
    stored.blobPath = local->blobPath;
    stored.filePaths = local->filePaths;
    // The same version again, as this device's own push comes back: nothing to write.
    if (sameVersion(stored, *local))
        return false;
    ItemRows::update(db, stored, local->id);
    return true;
}

qint64 ItemRepository::collapseDuplicates(const std::optional<QSet<QString>> &hashes) const
{
    return m_database.writer().write([&](Connection &db) { return DuplicateMerge::collapseDuplicates(db, hashes); });
}

} // namespace ferrow
