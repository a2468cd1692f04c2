#pragma once

#include <QWidget>

namespace ferrow {

// A row of small dots, one per page, the current one in the accent colour.
class PageDots : public QWidget {
    Q_OBJECT
public:
    explicit PageDots(int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    int current() const { return m_current; }
    void setCurrent(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kDiameter = 7;
    static constexpr int kGap = 6;
    int m_count;
    int m_current = 0;
};

} // namespace ferrow
