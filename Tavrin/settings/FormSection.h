#pragma once

#include <QString>
#include <QWidget>

class QFormLayout;
class QLabel;
class QPushButton;

namespace ferrow {

// One section of a settings form: an optional header, a framed box of rows and an
// optional footer note. Every pane builds its form from these, so all panes look alike.
// Labels show plain text only: names, addresses and server messages must never be read
// as markup.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString &header = {}, QWidget *parent = nullptr);

    // An empty text hides the header or footer.
    void setHeader(const QString &text);
    void setFooter(const QString &text);
    QString header() const;
    QString footer() const;

    // A row with a label in front of the field, or a widget spanning the row.
    void addRow(const QString &label, QWidget *field);
    void addRow(QWidget *widget);
    void addRow(QLayout *layout);
    QFormLayout *rows() const { return m_rows; }
    // The controls Tab visits, in the order it visits them, hidden ones included (Tab
    // passes over those): by default in the order they were made.
    virtual QList<QWidget *> tabStops() const;
    // A widget in the footer area, above the footer text.
    void addFooterWidget(QWidget *widget);

    // A wrapping caption in the small, secondary style used for notes and footers.
    static QLabel *caption(const QString &text, QWidget *parent = nullptr);
    // A plain-text label.
    static QLabel *label(const QString &text, QWidget *parent = nullptr);
    // A button that Return never presses: only a click or Space starts its action.
    static QPushButton *button(const QString &text, QWidget *parent = nullptr);
    // A flat button drawn as a link (a LinkButton).
    static QPushButton *linkButton(const QString &text, QWidget *parent = nullptr);
    // A label tinted with a status colour (green, orange).
    static void tint(QWidget *widget, const QColor &color);

private:
    QLabel *m_header;
    QWidget *m_box;
    QFormLayout *m_rows;
    QLabel *m_footer;
};

} // namespace ferrow
