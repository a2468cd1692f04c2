#pragma once

#include "store/AppDatabase.h"
#include "store/ClipKind.h"
#include "store/ClipboardItem.h"
#include "store/Folder.h"
#include "store/ListedClips.h"

#include "db/ObservationToken.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <vector>

namespace ferrow {

// What the panel shows at once, kept current by database observations: the newest clips
// (up to `recentLimit`) with each one's kind, every pinboard, and how many clips each
// pinboard holds (up to `countCap`). A clip's kind is classified once, on the observation's
// thread, and kept while the clip stays in the list. A long text is held as an excerpt
// (ListedClips): holdsExcerpt says so, and AppEnvironment::wholeItemReader reads the whole
// row. Main thread.
class LiveLists : public QObject {
    Q_OBJECT

public:
    LiveLists(AppDatabase database, qint64 recentLimit, qint64 countCap, QObject *parent = nullptr);
    ~LiveLists() override;

    // Starts the observations; each first value arrives before this returns.
    void start();

    const QList<ClipboardItem> &recentItems() const { return m_recent.items; }
    const QList<Folder> &folderList() const { return m_folderList; }
    ClipKind kind(const ClipboardItem &item) const;
    // Whether the list's item of this id holds only the start of its text.
    bool holdsExcerpt(const QString &id) const { return m_recent.excerpts.contains(id); }
    // The live clips filed in the pinboard, at most the cap.
    int clipCount(const QString &folderID) const { return int(m_pinboardCounts.value(folderID)); }

Q_SIGNALS:
    void recentItemsChanged();
    void folderListChanged();
    void pinboardCountsChanged();
    // After every burst of commits touching clips or pinboards, whether or not a list changed.
    void localDataChanged();

private:
    void onRecentItems(const ListedClips &recent);
    void onFolders(const QList<Folder> &folders);
    void onPinboardCounts(const QHash<QString, qint64> &counts);

    AppDatabase m_database;
    qint64 m_recentLimit;
    qint64 m_countCap;
    ListedClips m_recent;
    QList<Folder> m_folderList;
    QHash<QString, qint64> m_pinboardCounts;
    std::vector<ObservationToken> m_observers;
};

} // namespace ferrow
