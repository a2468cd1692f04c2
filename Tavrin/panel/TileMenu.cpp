#include "TileMenu.h"

#include "app/AppEnvironment.h"
#include "app/LoggedWrite.h"
#include "store/ItemRepository.h"

#include <QMenu>

namespace ferrow {

namespace {

QString escapedMenuText(QString text)
{
    // An "&" in a name is shown, not turned into a keyboard accelerator.
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

std::optional<qsizetype> TileMenu::currentIndexOf(const AppEnvironment &env, const QString &id)
{
    const QList<ClipboardItem> &visible = env.visibleItems();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id)
            return i;
    }
    return std::nullopt;
}

void TileMenu::paste(AppEnvironment &env, const QString &id, std::optional<bool> plainTextOnly)
{
    // After the answer to the field's text, like a key: the selection then refers to it.
    env.whenListCurrent([&env, id, plainTextOnly] {
        if (const std::optional<qsizetype> index = currentIndexOf(env, id)) {
            env.setSelectedIndex(int(*index));
            env.pasteSelected(plainTextOnly);
        }
    });
}

void TileMenu::preview(AppEnvironment &env, const QString &id)
{
    env.whenListCurrent([&env, id] {
        if (const std::optional<qsizetype> index = currentIndexOf(env, id)) {
            env.setSelectedIndex(int(*index));
            env.setPreviewing(true);
        }
    });
}

QMenu *TileMenu::build(const ClipboardItem &clip, AppEnvironment &env, QWidget *parent)
{
    const QString id = clip.id;
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Paste"), menu, [&env, id] { paste(env, id, std::nullopt); });
    menu->addAction(QStringLiteral("Paste as Plain Text"), menu, [&env, id] { paste(env, id, true); });
    menu->addAction(QStringLiteral("Preview"), menu, [&env, id] { preview(env, id); });
    menu->addSeparator();
    addWrites(menu, clip, env);
    return menu;
}

void TileMenu::addWrites(QMenu *menu, const ClipboardItem &clip, AppEnvironment &env)
{
    const QString id = clip.id;
    const bool pinned = clip.pinned;
    menu->addAction(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), menu, [&env, id, pinned] {
        if (!currentIndexOf(env, id))
            return;
        writeLogged(pinned ? "Unpinning a clip" : "Pinning a clip",
                    [&] { ItemRepository(env.database()).setPinned(!pinned, id); });
    });
    if (!env.folderList().isEmpty()) {
        QMenu *move = menu->addMenu(QStringLiteral("Move to Pinboard"));
        const auto moveTo = [&env, id](const std::optional<QString> &folderID) {
            if (!currentIndexOf(env, id))
                return;
            writeLogged("Moving a clip to a pinboard", [&] { ItemRepository(env.database()).move(id, folderID); });
        };
        move->addAction(QStringLiteral("None"), menu, [moveTo] { moveTo(std::nullopt); });
        for (const Folder &folder : env.folderList()) {
            const QString folderID = folder.id;
            move->addAction(escapedMenuText(folder.name), menu, [moveTo, folderID] { moveTo(folderID); });
        }
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), menu, [&env, id] {
        if (!currentIndexOf(env, id))
            return;
        // The row goes first; its file follows only once the delete succeeded.
        writeLogged("Deleting a clip", [&] { ItemRepository(env.database()).remove(id, env.blobs()); });
    });
}

} // namespace ferrow
