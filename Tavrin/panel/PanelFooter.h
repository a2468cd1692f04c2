#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace ferrow {

class PanelContext;

// The bottom row: the key hints of the panel, then the number of clips shown or, when
// synthetic paste is unavailable, the amber "Enable auto-paste" button, which says what
// automatic paste needs here.
class PanelFooter : public QWidget {
    Q_OBJECT

public:
    explicit PanelFooter(PanelContext &context, QWidget *parent = nullptr);

    QString countText() const;
    QAbstractButton *warningButton() const { return m_warning; }
    static QString warningToolTip();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    PanelContext &m_context;
    QAbstractButton *m_warning;
};

} // namespace ferrow
