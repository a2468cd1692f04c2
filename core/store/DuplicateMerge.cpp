#include "DuplicateMerge.h"

#include "support/Timestamp.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace ferrow::DuplicateMerge {

namespace {

// Hash lists are bound in chunks, well below SQLite's limit on parameters.
constexpr qsizetype hashesPerStatement = 500;

struct Group {
    QString contentType;
    QString contentHash;
};

struct Member {
    QString id;
    qint64 sequence = 0;
    bool pinned = false;
    std::optional<QString> folderID;
    std::optional<QString> sourceAppName;
    std::optional<QString> sourceAppBundleID;
    std::optional<QString> blobPath;
};

void appendGroups(Connection &db, const QStringList *hashes, std::vector<Group> &groups)
{
    QString sql = QStringLiteral("SELECT contentType, contentHash FROM item\n"
                                 "WHERE deletedAt IS NULL AND contentType IN ('text', 'richText')");
    if (hashes) {
        QStringList placeholders(hashes->size(), QStringLiteral("?"));
        sql += QStringLiteral(" AND contentHash IN (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql += QStringLiteral(" GROUP BY contentType, contentHash HAVING count(*) > 1");
    Statement select(db, sql);
    for (qsizetype i = 0; hashes && i < hashes->size(); ++i)
        select.bind(int(i + 1), hashes->at(i));
    while (select.step())
        groups.push_back({select.text(0), select.text(1)});
}

std::vector<Member> membersOf(Connection &db, const Group &group)
{
    Statement select(db, QStringLiteral(
        "SELECT id, sequence, pinned, folderID, sourceAppName, sourceAppBundleID, blobPath FROM item "
        "WHERE deletedAt IS NULL AND contentType = ? AND contentHash = ? ORDER BY id"));
    select.bindAll(group.contentType, group.contentHash);
    std::vector<Member> members;
    while (select.step())
        members.push_back({select.text(0), select.integer(1), select.boolean(2), select.optionalText(3),
                           select.optionalText(4), select.optionalText(5), select.optionalText(6)});
    return members;
}

void fillFrom(std::optional<QString> &field, const std::vector<Member> &members,
              std::optional<QString> Member::*source)
{
    for (std::size_t i = 1; !field && i < members.size(); ++i)
        field = members[i].*source;
}

qint64 mergeGroup(Connection &db, const Group &group, Timestamp now)
{
    const std::vector<Member> members = membersOf(db, group);
    if (members.size() < 2)
        return 0;
    const Member &stored = members.front();
    Member survivor = stored;
    for (const Member &m : members) {
        survivor.pinned = survivor.pinned || m.pinned;
        survivor.sequence = std::max(survivor.sequence, m.sequence);
    }
    fillFrom(survivor.folderID, members, &Member::folderID);
    fillFrom(survivor.sourceAppName, members, &Member::sourceAppName);
    fillFrom(survivor.sourceAppBundleID, members, &Member::sourceAppBundleID);
    fillFrom(survivor.blobPath, members, &Member::blobPath);

    const bool syncedChange = survivor.pinned != stored.pinned || survivor.folderID != stored.folderID;
    const bool otherChange = survivor.sequence != stored.sequence || survivor.sourceAppName != stored.sourceAppName
        || survivor.sourceAppBundleID != stored.sourceAppBundleID || survivor.blobPath != stored.blobPath;
    if (syncedChange || otherChange) {
        db.execute(QStringLiteral("UPDATE item SET sequence = ?, pinned = ?, folderID = ?, sourceAppName = ?, "
                                  "sourceAppBundleID = ?, blobPath = ? WHERE id = ?"),
                   survivor.sequence, survivor.pinned, survivor.folderID, survivor.sourceAppName,
                   survivor.sourceAppBundleID, survivor.blobPath, survivor.id);
        if (syncedChange)
            db.execute(QStringLiteral("UPDATE item SET updatedAt = ?, dirty = 1 WHERE id = ?"), now, survivor.id);
    }
    Statement tombstone(db, QStringLiteral("UPDATE item SET deletedAt = ?, updatedAt = ?, text = NULL, "
                                           "blobPath = NULL, dirty = 1 WHERE id = ?"));
    for (std::size_t i = 1; i < members.size(); ++i) {
        tombstone.reset();
        tombstone.bindAll(now, now, members[i].id);
        tombstone.run();
    }
    return qint64(members.size() - 1);
}

} // namespace

qint64 collapseDuplicates(Connection &db, const std::optional<QSet<QString>> &hashes)
{
    if (hashes && hashes->isEmpty())
        return 0;
    std::vector<Group> groups;
    if (hashes) {
        const QStringList all = hashes->values();
        for (qsizetype start = 0; start < all.size(); start += hashesPerStatement) {
            const QStringList chunk = all.mid(start, hashesPerStatement);
            appendGroups(db, &chunk, groups);
        }
    } else {
        appendGroups(db, nullptr, groups);
    }
    const Timestamp now = Timestamp::now();
    qint64 count = 0;
    for (const Group &group : groups)
        count += mergeGroup(db, group, now);
    return count;
}

} // namespace ferrow::DuplicateMerge
