/*
 * Keeps the panel's three live lists (recent clips, pinboards, per-pinboard counts) as copies that
 * database observations replace wholesale. start wires four observations to the writer connection,
 * each with an error handler that only logs and a value handler that stores the value and emits
 * the matching signal. The fourth observation carries no data and only relays that local commits
 * happened. Readers on the main thread get references to the stored copies until the next delivery
 * replaces them.
 */
#include "LiveLists.h"

#include "store/ClipClassifier.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QPointer>

namespace ferrow {

LiveLists::LiveLists(AppDatabase database, qint64 recentLimit, qint64 countCap, QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_recentLimit(recentLimit), m_countCap(countCap)
{
}

void LiveLists::start()
{
    // Callbacks check this guard, so a value delivered after the object is gone is dropped instead
    // of touching freed memory.
    const QPointer<LiveLists> self(this);
    // A reference to the member, valid for as long as this object keeps m_database.
    const AppDatabase &database = m_database;
    // Rows are read only for clips that are new or changed (see ListedClips).
    m_observers.push_back(ItemRepository(database).observeListed(m_recentLimit).start(
        database.writer(), this,
        [](const Failure &failure) {
            // Only logged: the list keeps its last delivered value.
            qCCritical(log::app).noquote() << "Item observation failed:" << failure.description();
        },
        [self](const ListedClips &recent) {
            if (self)
                self->onRecentItems(recent);
        }));
    m_observers.push_back(ItemRepository(database).observePinboardCounts(m_countCap).start(
        database.writer(), this,
        [](const Failure &failure) {
            qCCritical(log::app).noquote() << "Pinboard count observation failed:" << failure.description();
        },
        [self](const QHash<QString, qint64> &counts) {
            if (self)
                self->onPinboardCounts(counts);
        }));
    m_observers.push_back(FolderRepository(database).observeAll().start(
        database.writer(), this,
        [](const Failure &failure) {
            qCCritical(log::app).noquote() << "Folder observation failed:" << failure.description();
        },
        [self](const QList<Folder> &folders) {
            if (self)
                self->onFolders(folders);
        }));
    // The commit counter passed in is ignored; only the fact of a change is relayed.
    m_observers.push_back(ItemRepository(database).observeLocalChanges().start(
        database.writer(), this,
        [](const Failure &failure) {
            qCCritical(log::app).noquote() << "Change observation failed:" << failure.description();
        },
        [self](quint64) {
            if (self)
                Q_EMIT self->localDataChanged();
        }));
}

LiveLists::~LiveLists() = default;

ClipKind LiveLists::kind(const ClipboardItem &item) const
{
    // A clip in the recent list reuses the kind classified on the observation's thread; any other
    // clip is classified here, on the calling thread, each time.
    const auto cached = m_recent.kinds.constFind(item.id);
    return cached != m_recent.kinds.cend() ? *cached : ClipClassifier::kind(item);
}

void LiveLists::onRecentItems(const ListedClips &recent)
{
    // The excerpt set and the kind cache are replaced together with the items, so they always
    // describe the list just stored.
    m_recent = recent;
    Q_EMIT recentItemsChanged();
}

void LiveLists::onFolders(const QList<Folder> &folders)
{
    m_folderList = folders;
    Q_EMIT folderListChanged();
}

void LiveLists::onPinboardCounts(const QHash<QString, qint64> &counts)
{
    m_pinboardCounts = counts;
    Q_EMIT pinboardCountsChanged();
}

} // namespace ferrow
