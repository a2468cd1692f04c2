/*
 * Builds the panel's search row: a frameless line edit and a clear button, kept in step with the
 * model's search text in both directions. Typing pushes text into the model. Model changes come
 * back through takeModelText, which blocks the edit's signals so the change is not sent back to
 * the model. refresh redoes colours and the placeholder count whenever items or appearance change.
 * The field takes focus again each time the model's panel generation moves past the last one seen.
 * In a snapshot context both children are hidden and paintEvent draws the same text and cross
 * itself.
 */
#include "SearchField.h"

#include "PanelContext.h"
#include "SymbolIcon.h"
#include "Typography.h"

#include "app/PanelModel.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace ferrow {

namespace {

// The clear button: the filled cross in the tertiary colour, nothing else.
class ClearButton : public QAbstractButton {
public:
    // The button never takes focus, so clicking it leaves the caret in the field, and it sets its
    // own arrow cursor.
    ClearButton(PanelContext &context, QWidget *parent) : QAbstractButton(parent), m_context(context)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Clear search"));
        setFixedSize(20, 20);
    }

protected:
    // Only the symbol is drawn, with no bevel or background: a 14-point cross centred in the 20 by
    // 20 box. The colour is read from the palette at each paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        SymbolIcon::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle.fill"), 14,
                          SymbolIcon::Weight::regular, m_context.palette().textTertiary());
    }

private:
    PanelContext &m_context;
};

} // namespace

// m_lastGeneration starts at the current generation, so after the constructor's own focusField
// call only a later generation refocuses the field.
SearchField::SearchField(PanelContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_lastGeneration(context.model().panelGeneration())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setFont(Typography::font(16));
    m_edit->setAccessibleName(QStringLiteral("Search clipboard history"));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_clear = new ClearButton(context, this);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);

    PanelModel &model = context.model();
    // The model is told only of a text it does not already hold, so a text equal to the model's
    // starts no new search.
    connect(m_edit, &QLineEdit::textChanged, this, [this, &model](const QString &text) {
        if (text != model.searchText())
            model.setSearchText(text);
        m_clear->setVisible(!text.isEmpty());
    });
    // Return hands the paste to the model, which decides what is selected.
    connect(m_edit, &QLineEdit::returnPressed, this, [&model] { model.pasteSelected(std::nullopt); });
    // Clearing goes through the model rather than the edit; searchTextChanged then brings the
    // empty text back through takeModelText, which empties the edit and hides the button.
    connect(m_clear, &QAbstractButton::clicked, this, [&model] { model.setSearchText(QString()); });
    connect(&model, &PanelModel::searchTextChanged, this, &SearchField::takeModelText);
    connect(&model, &PanelModel::recentItemsChanged, this, &SearchField::refresh);
    connect(&model, &PanelModel::panelGenerationChanged, this, [this] {
        // The stored generation is updated before focusing, so further signals carrying the same
        // generation do nothing.
        if (m_context.model().panelGeneration() != m_lastGeneration) {
            m_lastGeneration = m_context.model().panelGeneration();
            focusField();
        }
    });
    connect(&context, &PanelContext::appearanceChanged, this, &SearchField::refresh);

    if (context.isSnapshot()) {
        // Drawn as a label: no field, no focus, no button.
        m_edit->hide();
        m_clear->hide();
    }
    // Order matters: the edit and button state first, then colours and the prompt, then focus,
    // which does nothing in a snapshot.
    takeModelText();
    refresh();
    focusField();
}

QString SearchField::prompt() const
{
    // The count is the number of recent items, so 42 items gives "Search 42 clips". This is why
    // refresh listens to recentItemsChanged.
    const qsizetype count = m_context.model().recentItems().size();
    return QStringLiteral("Search ") + QString::number(count) + QStringLiteral(" clips");
}

void SearchField::takeModelText()
{
    const QString text = m_context.model().searchText();
    // Set only a different text, without echoing it back: the model already searched.
    if (m_edit->text() != text) {
        const QSignalBlocker block(m_edit);
        m_edit->setText(text);
    }
    // In a snapshot the button stays hidden even with text, because paintEvent draws the cross
    // instead.
    m_clear->setVisible(!m_context.isSnapshot() && !text.isEmpty());
    update();
}

void SearchField::refresh()
{
    const Palette palette = m_context.palette();
    QPalette colours = m_edit->palette();
    colours.setColor(QPalette::Text, palette.textPrimary());
    colours.setColor(QPalette::PlaceholderText, palette.textTertiary());
    // A transparent base lets whatever lies behind the field show through it.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, palette.accent());
    m_edit->setPalette(colours);
    m_edit->setPlaceholderText(prompt());
    update();
}

void SearchField::focusField()
{
    if (m_context.isSnapshot())
        return;
    // Focus is set now and again on the next turn of the event loop.
    m_edit->setFocus(Qt::OtherFocusReason);
    // The window may take the keyboard only after the show has been processed.
    QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
}

void SearchField::paintEvent(QPaintEvent *)
{
    // A live field is painted by its children; only a snapshot draws here.
    if (!m_context.isSnapshot())
        return;
    const Palette palette = m_context.palette();
    const QString text = m_context.model().searchText();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Typography::font(16);
    painter.setFont(font);
    QRectF area(rect());
    // With text, 28 px on the right are reserved: a 20 px icon plus an 8 px gap. For a width of
    // 300 the text ends at 272 and the icon spans 280 to 300.
    if (!text.isEmpty()) {
        const double side = 20;
        area.setRight(area.right() - side - 8);
        SymbolIcon::paint(painter, QRectF(area.right() + 8, area.center().y() - side / 2, side, side),
                          QStringLiteral("xmark.circle.fill"), 14, SymbolIcon::Weight::regular, palette.textTertiary());
    }
    // An empty search shows the prompt in the tertiary colour. Either text is cut with an ellipsis
    // to the remaining width.
    painter.setPen(text.isEmpty() ? palette.textTertiary() : palette.textPrimary());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text.isEmpty() ? prompt() : text, Qt::ElideRight, area.width()));
}

} // namespace ferrow
