#pragma once

#include "store/AppDatabase.h"
#include "store/ClipKind.h"
#include "store/ClipboardItem.h"
#include "store/Folder.h"

#include "db/ObservationToken.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <vector>

namespace ferrow {

struct RecentClips;

// The two lists the panel shows, kept current by database observations: the newest
// clips (up to `recentLimit`) with each one's kind, and every pinboard. A clip's kind is
// classified once, on the observation's thread, and kept while the clip stays in the
// list. A long text is held as an excerpt (RecentClips): holdsExcerpt says so, and
// AppEnvironment::wholeItemReader reads the whole row. Main thread.
class LiveLists : public QObject {
    Q_OBJECT

public:
    LiveLists(AppDatabase database, qint64 recentLimit, QObject *parent = nullptr);
    ~LiveLists() override;

    // Starts both observations; each first value arrives before this returns.
    void start();

    const QList<ClipboardItem> &recentItems() const { return m_recentItems; }
    const QList<Folder> &folderList() const { return m_folderList; }
    ClipKind kind(const ClipboardItem &item) const;
    // Whether the list's item of this id holds only the start of its text.
    bool holdsExcerpt(const QString &id) const { return m_excerpts.contains(id); }

Q_SIGNALS:
    void recentItemsChanged();
    void folderListChanged();
    // After every burst of commits touching clips or pinboards, whether or not a list changed.
    void localDataChanged();

private:
    void onRecentItems(const RecentClips &recent);
    void onFolders(const QList<Folder> &folders);

    AppDatabase m_database;
    qint64 m_recentLimit;
    QList<ClipboardItem> m_recentItems;
    QList<Folder> m_folderList;
    QHash<QString, ClipKind> m_kinds;
    QSet<QString> m_excerpts;
    std::vector<ObservationToken> m_observers;
};

} // namespace ferrow
