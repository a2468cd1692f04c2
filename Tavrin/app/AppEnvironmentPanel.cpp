// The history panel's operations on AppEnvironment: names, symbols and the commands the
// key map and the views call.
#include "AppEnvironment.h"

#include "platform/Pasteboard.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QTimer>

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

ClipKind AppEnvironment::kind(const ClipboardItem &item) const
{
    return m_lists->kind(item);
}

QString AppEnvironment::title(const PanelFilter &filter) const
{
    switch (filter.which) {
    case PanelFilter::Case::all:
        return QStringLiteral("All");
    case PanelFilter::Case::pinned:
        return QStringLiteral("Pinned");
    case PanelFilter::Case::folder:
        for (const Folder &folder : folderList()) {
            if (folder.id == filter.folderID)
                return folder.name;
        }
        return QStringLiteral("Pinboard");
    case PanelFilter::Case::kind:
        break;
    }
    switch (filter.kindValue) {
    case ClipKind::Text: return QStringLiteral("Text");
    case ClipKind::Link: return QStringLiteral("Links");
    case ClipKind::Email: return QStringLiteral("Email");
    case ClipKind::Color: return QStringLiteral("Colors");
    case ClipKind::Code: return QStringLiteral("Code");
    case ClipKind::Number: return QStringLiteral("Number");
    case ClipKind::Image: return QStringLiteral("Images");
    case ClipKind::Files: return QStringLiteral("Files");
    }
    return {};
}

QString AppEnvironment::symbol(const PanelFilter &filter) const
{
    switch (filter.which) {
    case PanelFilter::Case::all: return QStringLiteral("square.grid.2x2");
    case PanelFilter::Case::pinned: return QStringLiteral("pin");
    case PanelFilter::Case::folder: return QStringLiteral("rectangle.stack");
    case PanelFilter::Case::kind: break;
    }
    return PanelFilter::kindSymbol(filter.kindValue);
}

std::optional<QString> AppEnvironment::folderName(const ClipboardItem &item) const
{
    if (!item.folderID)
        return std::nullopt;
    for (const Folder &folder : folderList()) {
        if (folder.id == *item.folderID)
            return folder.name;
    }
    return std::nullopt;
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
    markOwnWrite();
    m_paste.writeToPasteboard(*item, plain);
    setPreviewing(false);
    if (hidePanel)
        hidePanel();
    if (m_settings->pasteAutomatically()) {
        // Not cancelled when the panel opens again meanwhile: the user asked for this paste.
        QTimer::singleShot(m_timings.pasteKeystrokeDelay, this, [paste = m_paste] { paste.sendPasteKeystroke(); });
    }
}

void AppEnvironment::copySelectedWithoutPasting()
{
    const auto item = selectedItem();
    if (!item)
        return;
    markOwnWrite();
    m_paste.writeToPasteboard(*item, m_settings->pasteAsPlainText());
}

namespace {

// A store write the panel asked for; a failure leaves the clip or pinboard as it was (the
// next delivery of the lists shows the true state) and is logged without its content.
template<typename Write>
void writeLogged(const char *what, Write &&write)
{
    try {
        write();
    } catch (const std::exception &error) {
        qCWarning(log::panel).noquote() << what << "failed:" << QString::fromUtf8(error.what());
    }
}

} // namespace

void AppEnvironment::deleteSelected()
{
    const auto item = selectedItem();
    if (!item)
        return;
    writeLogged("Deleting a clip", [&] { ItemRepository(m_database).remove(item->id, m_blobs); });
}

void AppEnvironment::toggleSelectedPin()
{
    const auto item = selectedItem();
    if (!item)
        return;
    writeLogged(item->pinned ? "Unpinning a clip" : "Pinning a clip",
                [&] { ItemRepository(m_database).setPinned(!item->pinned, item->id); });
}

void AppEnvironment::createFolder(const QString &name)
{
    writeLogged("Creating a pinboard", [&] {
        const Folder folder = FolderRepository(m_database).create(name);
        setFilter(PanelFilter::folder(folder.id));
    });
}

void AppEnvironment::deleteFolder(const Folder &folder)
{
    if (filter() == PanelFilter::folder(folder.id))
        setFilter(PanelFilter::all());
    writeLogged("Deleting a pinboard", [&] { FolderRepository(m_database).remove(folder.id); });
}

} // namespace ferrow
