/*
 * Turns a symbol name into an icon. The first choice is a bundled SVG, recoloured by replacing its
 * currentColor with one solid colour and drawn by a vector icon engine. If that file cannot be
 * opened, the desktop theme's icon is used, and failing that, the style's standard icon. The
 * mapping table decides which names are known and what their fallbacks are. symbolLabel pairs such
 * an icon, sized to the font height, with a wrapping plain-text label.
 */
#include "settings/SymbolIcon.h"

#include "app/SymbolFiles.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

namespace ferrow {

namespace {

// What the settings add to the bundled icon of a symbol: the desktop theme's icon and the
// style's for when the bundled file cannot be read, and the fixed colour of a status symbol.
struct Mapping {
    const char *theme;      // freedesktop icon name
    // Used only when neither the bundled file nor the theme icon is available.
    QStyle::StandardPixmap fallback;
    QColor tint = {};       // the status symbols keep their colour; others take the caller's
};

const QHash<QString, Mapping> &mappings()
{
    // Built once, on the first call; every later lookup reuses the same table and colours.
    static const QColor green(0x2e, 0x9d, 0x4f), orange(0xe0, 0x7b, 0x00);
    static const QHash<QString, Mapping> table{
        {QStringLiteral("gearshape"), {"preferences-system", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("person.crop.circle"), {"system-users", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("clock"), {"appointment-soon", QStyle::SP_BrowserReload}},
        {QStringLiteral("hand.raised"), {"action-unavailable", QStyle::SP_BrowserStop}},
        {QStringLiteral("hand.raised.fill"), {"action-unavailable", QStyle::SP_BrowserStop}},
        {QStringLiteral("checkmark.circle.fill"), {"emblem-ok", QStyle::SP_DialogApplyButton, green}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"dialog-warning", QStyle::SP_MessageBoxWarning, orange}},
        {QStringLiteral("key.fill"), {"dialog-password", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("doc.on.doc"), {"edit-copy", QStyle::SP_FileIcon}},
        {QStringLiteral("envelope"), {"mail-message", QStyle::SP_FileIcon}},
        {QStringLiteral("doc.on.clipboard.fill"), {"edit-paste", QStyle::SP_FileIcon}},
        {QStringLiteral("keyboard"), {"input-keyboard", QStyle::SP_ComputerIcon}},
        {QStringLiteral("lock.icloud.fill"), {"network-server", QStyle::SP_DriveNetIcon}},
    };
    return table;
}

// A one-colour SVG drawn at whatever size is asked, so it stays sharp at every scale.
class TintedSvgEngine final : public QIconEngine {
public:
    explicit TintedSvgEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // A renderer is built from the bytes on every paint, so nothing is cached between sizes.
        QSvgRenderer renderer(m_svg);
        painter->save();
        // Disabled icons are drawn at 40% opacity rather than in a separately tinted copy.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        renderer.render(painter, rect);
        painter->restore();
    }

    // Pixmap requests render the vector at exactly the requested size on a transparent background,
    // so no bitmap is ever scaled.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // Copies carry the already-recoloured bytes, so a copied icon keeps its colour.
    QIconEngine *clone() const override { return new TintedSvgEngine(m_svg); }

private:
    QByteArray m_svg;
};

} // namespace

QIcon symbolIcon(const QString &symbol, const QColor &tint)
{
    const auto it = mappings().constFind(symbol);
    // An unknown name yields a null icon, even if a bundled file exists for it.
    if (it == mappings().cend())
        return {};
    QFile bundled(SymbolFiles::resourcePath(symbol));
    if (bundled.open(QIODevice::ReadOnly)) {
        // Precedence is the symbol's own tint, then the caller's, then the application's
        // window-text colour. Example: checkmark.circle.fill stays green whatever tint is passed.
        const QColor color = it->tint.isValid() ? it->tint
                             : tint.isValid()   ? tint
                                                : QApplication::palette().color(QPalette::WindowText);
        QByteArray svg = bundled.readAll();
        // Every currentColor occurrence becomes a hex colour such as "#2e9d4f", so the SVG is
        // drawn in one solid colour.
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        return QIcon(new TintedSvgEngine(std::move(svg)));
    }
    // The theme is asked only when the bundled file cannot be opened.
    const QIcon themed = QIcon::fromTheme(QLatin1String(it->theme));
    if (!themed.isNull())
        return themed;
    return QApplication::style()->standardIcon(it->fallback);
}

} // namespace ferrow

#include "settings/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ferrow {

QWidget *symbolLabel(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The icon takes the row's own text colour and is sized to one line of the row's font, so it
    // matches the label beside it.
    auto *icon = new SymbolView(symbolIcon(symbol, row->palette().color(QPalette::WindowText)),
                                row->fontMetrics().height(), row);
    auto *label = new QLabel(text, row);
    // SignInSection finds the label by this name to change its text later.
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Top alignment keeps the symbol beside the first line when the label wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace ferrow
