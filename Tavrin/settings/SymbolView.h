#pragma once

#include <QIcon>
#include <QWidget>

namespace ferrow {

// A square symbol drawn when painted, at the pixel density of whatever it is painted on,
// so it stays sharp on a dense screen and in 2x renderings instead of scaling up a pixmap.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QIcon icon, int size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    int m_size;
};

} // namespace ferrow
