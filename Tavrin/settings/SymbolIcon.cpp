#include "settings/SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QStyle>

namespace ferrow {

namespace {

struct Mapping {
    const char *bundled;    // file name under :/ferrow/icons
    const char *theme;      // freedesktop icon name
    QStyle::StandardPixmap fallback;
};

const QHash<QString, Mapping> &mappings()
{
    static const QHash<QString, Mapping> table{
        {QStringLiteral("gearshape"), {"settings", "preferences-system", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("person.crop.circle"), {"user-circle", "system-users", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("clock"), {"clock", "appointment-soon", QStyle::SP_BrowserReload}},
        {QStringLiteral("hand.raised"), {"hand-stop", "action-unavailable", QStyle::SP_BrowserStop}},
        {QStringLiteral("hand.raised.fill"), {"hand-stop", "action-unavailable", QStyle::SP_BrowserStop}},
        {QStringLiteral("checkmark.circle.fill"), {"circle-check", "emblem-ok", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"alert-triangle", "dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("key.fill"), {"key", "dialog-password", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("doc.on.doc"), {"copy", "edit-copy", QStyle::SP_FileIcon}},
        {QStringLiteral("envelope"), {"mail", "mail-message", QStyle::SP_FileIcon}},
        {QStringLiteral("doc.on.clipboard.fill"), {"clipboard", "edit-paste", QStyle::SP_FileIcon}},
        {QStringLiteral("keyboard"), {"keyboard", "input-keyboard", QStyle::SP_ComputerIcon}},
        {QStringLiteral("lock.icloud.fill"), {"cloud-lock", "network-server", QStyle::SP_DriveNetIcon}},
    };
    return table;
}

} // namespace

QIcon symbolIcon(const QString &symbol)
{
    const auto it = mappings().constFind(symbol);
    if (it == mappings().cend())
        return {};
    const QString bundled = QStringLiteral(":/ferrow/icons/%1.svg").arg(QLatin1String(it->bundled));
    if (QFile::exists(bundled))
        return QIcon(bundled);
    const QIcon themed = QIcon::fromTheme(QLatin1String(it->theme));
    if (!themed.isNull())
        return themed;
    return QApplication::style()->standardIcon(it->fallback);
}

} // namespace ferrow

#include <QHBoxLayout>
#include <QLabel>

namespace ferrow {

QWidget *symbolLabel(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    const int size = row->fontMetrics().height();
    icon->setPixmap(symbolIcon(symbol).pixmap(size, size));
    auto *label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace ferrow
