/*
 * Gives the clip grid an accessible list whose children are one button per tile. factory() answers
 * Qt for a ClipGridView widget with a GridInterface; that interface makes a TileInterface for a
 * tile index the first time Qt asks, registers it, and keeps its id so later requests get the same
 * object. A TileInterface holds only the grid and an index and asks the grid on every call for
 * name, pinned state, selection and rectangle, so it reports whichever tile now sits at that
 * position.
 */
#include "TileAccessibility.h"

#include "ClipGridView.h"

#include <QAccessibleWidget>

namespace ferrow::TileAccessibility {

namespace {

class TileInterface : public QAccessibleInterface {
public:
    TileInterface(ClipGridView *grid, qsizetype index) : m_grid(grid), m_index(index) {}

    // The index stays registered after the grid shrinks; from then on it is invalid, and text,
    // rect and state answer empty or invisible instead of reading past the tiles.
    bool isValid() const override { return m_grid && m_index < m_grid->tileCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        // Worked out only when asked: a snippet can be long.
        case QAccessible::Name: return m_grid->accessibleTileName(m_index);
        case QAccessible::Value: return m_grid->isTilePinned(m_index) ? QStringLiteral("Pinned") : QString();
        case QAccessible::Help: return QStringLiteral("Double-click or press Return to paste");
        default: return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // tileRect is in viewport coordinates; mapping the top-left through the viewport gives
        // screen coordinates, e.g. a tile at (10, 40) in a viewport whose origin is at (200, 300)
        // on screen gives (210, 340).
        const QRect local = m_grid->tileRect(m_index).toAlignedRect();
        return QRect(m_grid->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = isValid() && m_grid->isTileSelected(m_index);
        // Invisible when invalid or when the tile does not overlap the viewport, as when it is
        // scrolled out of view.
        state.invisible = !isValid() || !m_grid->viewport()->rect().intersects(m_grid->tileRect(m_index).toRect());
        return state;
    }

private:
    QPointer<ClipGridView> m_grid;
    qsizetype m_index;
};

class GridInterface : public QAccessibleWidget {
public:
    explicit GridInterface(ClipGridView *grid) : QAccessibleWidget(grid, QAccessible::List) {}

    int childCount() const override { return int(grid()->tileCount()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Qt keeps interfaces it is handed; one per tile position, made on demand.
        auto found = m_tiles.constFind(index);
        if (found != m_tiles.cend())
            return QAccessible::accessibleInterface(*found);
        auto *tile = new TileInterface(grid(), index);
        // The registered id is kept, not the pointer, so later lookups go through Qt's registry.
        m_tiles.insert(index, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    // The tile interfaces were handed to Qt with registerAccessibleInterface, so they are deleted
    // through it here when the grid's interface goes.
    ~GridInterface() override
    {
        for (QAccessible::Id id : std::as_const(m_tiles))
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    ClipGridView *grid() const { return static_cast<ClipGridView *>(widget()); }
    // Mutable because child() is const and fills the table lazily.
    mutable QHash<int, QAccessible::Id> m_tiles;
};

} // namespace

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Matched by the class name string; the object must also be a widget for the cast to
    // ClipGridView.
    if (className == QLatin1String("ferrow::ClipGridView") && object && object->isWidgetType())
        return new GridInterface(static_cast<ClipGridView *>(object));
    return nullptr;
}

void install()
{
    // The static initializer runs installFactory once, however many times install() is called.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

} // namespace ferrow::TileAccessibility
