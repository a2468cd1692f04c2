// The history panel's operations on AppEnvironment: the commands the key map and the
// views call.
#include "AppEnvironment.h"

#include "StoreWrites.h"

#include "platform/Pasteboard.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace ferrow {

void AppEnvironment::setAccessibilityGranted(bool granted)
{
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged();
}

void AppEnvironment::raisePanelGeneration()
{
    ++m_panelGeneration;
    Q_EMIT panelGenerationChanged();
}

bool AppEnvironment::holdsExcerpt(const ClipboardItem &item) const
{
    // A whole row read for the clip holds a longer text.
    return (m_lists->holdsExcerpt(item.id) || m_panel->answerHoldsExcerpt(item.id)) && item.text
        && item.text->size() >= ListedClips::kExcerptLength - 1 && item.text->size() <= ListedClips::kExcerptLength;
}

std::function<std::optional<ClipboardItem>()> AppEnvironment::wholeItemReader(const QString &id) const
{
    return [items = ItemRepository(m_database), id]() -> std::optional<ClipboardItem> {
        try {
            std::optional<ClipboardItem> item = items.item(id);
            return item && !item->isDeleted() ? item : std::nullopt;
        } catch (const std::exception &error) {
            qCWarning(log::panel).noquote() << "Reading a clip failed:" << QString::fromUtf8(error.what());
            return std::nullopt;
        }
    };
}

void AppEnvironment::withWholeItem(const ClipboardItem &item, std::function<void(const ClipboardItem &)> then)
{
    // A later paste or copy wins over one still waiting for its read, as it would have
    // had both been written at once.
    const quint64 write = ++m_clipboardWrites;
    if (!holdsExcerpt(item)) {
        then(item);
        return;
    }
    // Megabytes are read and decoded on a worker; the main thread only takes the result.
    auto *job = new QFutureWatcher<std::optional<ClipboardItem>>(this);
    connect(job, &QFutureWatcherBase::finished, this, [this, job, write, then = std::move(then)] {
        job->deleteLater();
        const std::optional<ClipboardItem> whole = job->result();
        if (whole && write == m_clipboardWrites)
            then(*whole);
    });
    job->setFuture(QtConcurrent::run(wholeItemReader(item.id)));
}

ClipKind AppEnvironment::kind(const ClipboardItem &item) const
{
    return m_panel->kind(item);
}

void AppEnvironment::togglePanel()
{
    const auto &panelAction = isPanelKey && isPanelKey() ? hidePanel : showPanel;
    if (panelAction)
        panelAction();
}

void AppEnvironment::markOwnWrite()
{
    m_monitor->setSuppressedChangeCount(m_monitor->pasteboard().changeCount() + 1);
}

void AppEnvironment::pasteSelected(std::optional<bool> plainTextOnly)
{
    // Return pressed right after typing must not paste from the list the text outdated.
    m_panel->whenListCurrent([this, plainTextOnly] { pasteSelectedNow(plainTextOnly); });
}

void AppEnvironment::pasteSelectedNow(std::optional<bool> plainTextOnly)
{
    const auto item = selectedItem();
    if (!item)
        return;
    const bool plain = plainTextOnly.value_or(m_settings->pasteAsPlainText());
    const bool typeKey = m_settings->pasteAutomatically();
    // The panel goes at once; a long text is pasted once its whole row is read.
    withWholeItem(*item, [this, plain, typeKey](const ClipboardItem &whole) {
        markOwnWrite();
        m_paste.writeToPasteboard(whole, plain);
        if (typeKey) {
            // Not cancelled when the panel opens again meanwhile: the user asked for this paste.
            QTimer::singleShot(m_timings.pasteKeystrokeDelay, this, [paste = m_paste] { paste.sendPasteKeystroke(); });
        }
    });
    setPreviewing(false);
    closePanel();
}

void AppEnvironment::copySelectedWithoutPasting()
{
    const auto item = selectedItem();
    if (!item)
        return;
    withWholeItem(*item, [this](const ClipboardItem &whole) {
        markOwnWrite();
        m_paste.writeToPasteboard(whole, m_settings->pasteAsPlainText());
    });
}

void AppEnvironment::deleteSelected()
{
    const auto item = selectedItem();
    if (!item)
        return;
    deleteClip(item->id);
}

void AppEnvironment::toggleSelectedPin()
{
    const auto item = selectedItem();
    if (!item)
        return;
    setClipPinned(item->id, !item->pinned);
}

void AppEnvironment::createFolder(const QString &name)
{
    m_edits->run<Folder>(
        "Creating a pinboard", [folders = FolderRepository(m_database), name] { return folders.create(name); },
        [this](const Folder &folder) { setFilter(PanelFilter::folder(folder.id)); });
}

void AppEnvironment::deleteFolder(const Folder &folder)
{
    if (filter() == PanelFilter::folder(folder.id))
        setFilter(PanelFilter::all());
    m_edits->run("Deleting a pinboard",
                 [folders = FolderRepository(m_database), id = folder.id] { folders.remove(id); });
}

void AppEnvironment::setClipPinned(const QString &id, bool pinned)
{
    m_edits->run(pinned ? "Pinning a clip" : "Unpinning a clip",
                 [items = ItemRepository(m_database), pinned, id] { items.setPinned(pinned, id); });
}

void AppEnvironment::moveClip(const QString &id, const std::optional<QString> &folderID)
{
    m_edits->run("Moving a clip to a pinboard",
                 [items = ItemRepository(m_database), id, folderID] { items.move(id, folderID); });
}

void AppEnvironment::deleteClip(const QString &id)
{
    // The row goes first; its file follows only once the delete succeeded.
    m_edits->run("Deleting a clip",
                 [items = ItemRepository(m_database), blobs = m_blobs, id] { items.remove(id, blobs); });
}

void AppEnvironment::waitForEdits()
{
    m_edits->waitForDone();
}

void AppEnvironment::closePanel()
{
    if (hidePanel)
        hidePanel();
}

} // namespace ferrow
