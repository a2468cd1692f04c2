/*
 * Builds the context menu of a clip tile and carries out its actions through PanelModel. Each
 * action captures the clip's id, not its position, and looks the id up among the visible items
 * when it runs, so a list that changed after the menu opened still hits the right clip, and a clip
 * that has gone away makes the action do nothing.
 */
#include "TileMenu.h"

#include "app/PanelModel.h"

#include <QMenu>

namespace ferrow {

namespace {

QString escapedMenuText(QString text)
{
    // An "&" in a name is shown, not turned into a keyboard accelerator.
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

// A linear scan of the visible items; nullopt when the clip is filtered out or deleted.
std::optional<qsizetype> TileMenu::currentIndexOf(const PanelModel &model, const QString &id)
{
    const QList<ClipboardItem> &visible = model.visibleItems();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id)
            return i;
    }
    return std::nullopt;
}

void TileMenu::paste(PanelModel &model, const QString &id, std::optional<bool> plainTextOnly)
{
    // After the answer to the field's text, like a key: the selection then refers to it.
    model.whenListCurrent([&model, id, plainTextOnly] {
        // Looked up inside the callback because the list can change before whenListCurrent runs
        // it.
        if (const std::optional<qsizetype> index = currentIndexOf(model, id)) {
            model.setSelectedIndex(int(*index));
            model.pasteSelected(plainTextOnly);
        }
    });
}

void TileMenu::preview(PanelModel &model, const QString &id)
{
    model.whenListCurrent([&model, id] {
        if (const std::optional<qsizetype> index = currentIndexOf(model, id)) {
            model.setSelectedIndex(int(*index));
            model.setPreviewing(true);
        }
    });
}

QMenu *TileMenu::build(const ClipboardItem &clip, PanelModel &model, QWidget *parent)
{
    const QString id = clip.id;
    auto *menu = new QMenu(parent);
    // The model is captured by reference, so it must outlive the menu; the menu as context object
    // drops these actions when it is destroyed.
    menu->addAction(QStringLiteral("Paste"), menu, [&model, id] { paste(model, id, std::nullopt); });
    menu->addAction(QStringLiteral("Paste as Plain Text"), menu, [&model, id] { paste(model, id, true); });
    menu->addAction(QStringLiteral("Preview"), menu, [&model, id] { preview(model, id); });
    menu->addSeparator();
    addWrites(menu, clip, model);
    return menu;
}

void TileMenu::addWrites(QMenu *menu, const ClipboardItem &clip, PanelModel &model)
{
    const QString id = clip.id;
    const bool pinned = clip.pinned;
    // The pin state is the one at build time; the action sets its opposite.
    menu->addAction(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), menu, [&model, id, pinned] {
        if (!currentIndexOf(model, id))
            return;
        model.setClipPinned(id, !pinned);
    });
    // The submenu appears only when the model has at least one folder.
    if (!model.folderList().isEmpty()) {
        QMenu *move = menu->addMenu(QStringLiteral("Move to Pinboard"));
        const auto moveTo = [&model, id](const std::optional<QString> &folderID) {
            if (!currentIndexOf(model, id))
                return;
            model.moveClip(id, folderID);
        };
        // None passes nullopt, moving the clip to no folder.
        move->addAction(QStringLiteral("None"), menu, [moveTo] { moveTo(std::nullopt); });
        for (const Folder &folder : model.folderList()) {
            const QString folderID = folder.id;
            // Folder names are escaped so an ampersand shows literally; each action captures that
            // folder's id.
            move->addAction(escapedMenuText(folder.name), menu, [moveTo, folderID] { moveTo(folderID); });
        }
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), menu, [&model, id] {
        if (!currentIndexOf(model, id))
            return;
        model.deleteClip(id);
    });
}

} // namespace ferrow
