#pragma once

#include <QLabel>

namespace ferrow {

// One line of large text that shrinks to fit (down to a factor of its size) before it is
// cut; selectable.
class PreviewNumberView : public QLabel {
    Q_OBJECT

public:
    PreviewNumberView(const QString &text, QFont font, double minimumScale, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full;
    QFont m_font;
    double m_minimumScale;
};

} // namespace ferrow
