#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace ferrow {

class PanelContext;
class SearchField;
class SyncBadge;

// The red close button; its cross shows only under the pointer.
class CloseButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CloseButton(PanelContext &context, QWidget *parent = nullptr);
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return QSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};

// The header row: close button, the search box (brand glyph and search field), sync badge.
class PanelHeader : public QWidget {
    Q_OBJECT

public:
    explicit PanelHeader(PanelContext &context, QWidget *parent = nullptr);

    CloseButton *closeButton() const { return m_close; }
    SearchField *searchField() const { return m_search; }
    SyncBadge *syncBadge() const { return m_badge; }

private:
    CloseButton *m_close;
    SearchField *m_search;
    SyncBadge *m_badge;
};

} // namespace ferrow
