#pragma once

#include <QAbstractButton>

namespace ferrow {

class PanelContext;

// A capsule button of the filter bar: symbol and title in the chip's ink, accent fill when
// selected, a lighter fill under the pointer. Colours switch at once.
class FilterChip : public QAbstractButton {
    Q_OBJECT

public:
    FilterChip(PanelContext &context, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSymbol(const QString &symbol);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const QString &title() const { return m_title; }
    const QString &symbol() const { return m_symbol; }
    // The pinboards chip: a trailing chevron and a title cut to this width.
    void setTrailingChevron(bool shown) { m_chevron = shown; }
    void setMaximumTitleWidth(double width) { m_maxTitleWidth = width; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double titleWidth() const;

    PanelContext &m_context;
    QString m_title;
    QString m_symbol;
    bool m_selected = false;
    bool m_hovering = false;
    bool m_chevron = false;
    double m_maxTitleWidth = 1e9;
};

} // namespace ferrow
