/*
 * Exposes a PreviewTextView to assistive technology through Qt's accessibility factory. The
 * factory recognises the view by class name and wraps it in an interface that reports read-only,
 * multi-line, selectable text. Questions about text, selection and caret are answered from the
 * view each time. Questions about what lies before, at or after an offset go to
 * PreviewTextBoundaries with the view's current index, which may still be a prefix. install
 * registers the factory once, and the view calls it from its constructor.
 */
#include "PreviewTextAccessibility.h"

#include "PreviewTextBoundaries.h"
#include "PreviewTextView.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace ferrow::PreviewTextAccessibility {

namespace {

class TextInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is EditableText, while state() marks it read-only, so readers treat it as a text
    // field that cannot be typed into.
    explicit TextInterface(PreviewTextView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // Only the text interface is served from here; every other type goes to the widget's default
    // handling.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const auto [start, end] = view()->selectionRange();
        *startOffset = *endOffset = 0;
        // At most one selection exists, and an empty range counts as none; both offsets are left
        // at 0 then.
        if (selectionIndex == 0 && start != end) {
            *startOffset = int(start);
            *endOffset = int(end);
        }
    }
    int selectionCount() const override
    {
        const auto [start, end] = view()->selectionRange();
        return start != end ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Removing the selection collapses it onto the caret.
    void removeSelection(int) override { view()->setSelection(view()->cursorPosition(), view()->cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override { view()->setSelection(startOffset, endOffset); }
    int cursorPosition() const override { return int(view()->cursorPosition()); }
    // Moving the caret clears any selection, since the selection's anchor and end both become the
    // position.
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        const QString &text = view()->text();
        // Offsets are clamped into the text and end is kept at or after start. For a text of size
        // 10, (-3, 50) gives 0..10, and (7, 2) gives an empty string.
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
        const qsizetype end = std::clamp<qsizetype>(endOffset, start, text.size());
        return text.mid(start, end - start);
    }
    int characterCount() const override { return int(view()->text().size()); }
    // Qt's own answers to these copy and segment the whole text on every question; these
    // read the pieces around the offset.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        return answer(offset, type, PreviewTextBoundaries::Side::before, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        return answer(offset, type, PreviewTextBoundaries::Side::at, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        return answer(offset, type, PreviewTextBoundaries::Side::after, startOffset, endOffset);
    }
    // No character geometry is reported, and scrollToSubstring below does nothing.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &point) const override
    {
        // Qt passes a screen point, and offsetAt expects viewport coordinates.
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        return int(view()->offsetAt(local));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // object() is the view given to the constructor.
    PreviewTextView *view() const { return static_cast<PreviewTextView *>(object()); }
    QString answer(int offset, QAccessible::TextBoundaryType type, PreviewTextBoundaries::Side side,
                   int *startOffset, int *endOffset) const
    {
        // The boundary search reports start and end as -1 when there is nothing on that side, and
        // those values are passed through unchanged.
        PreviewTextBoundaries::Answer found =
            PreviewTextBoundaries::find(view()->text(), view()->index(), offset, type, side);
        *startOffset = found.start;
        *endOffset = found.end;
        return std::move(found.text);
    }
};

} // namespace

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // The view is matched by class name, and it must be a widget before the cast. Any other object
    // gets nullptr, so Qt asks its other factories.
    if (className == QLatin1String("ferrow::PreviewTextView") && object && object->isWidgetType())
        return new TextInterface(static_cast<PreviewTextView *>(object));
    return nullptr;
}

void install()
{
    // A function-local static is initialised only once, so the comma expression registers the
    // factory on the first call only; Q_UNUSED silences the unused-variable warning.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

} // namespace ferrow::PreviewTextAccessibility
