#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>

class QWidget;

namespace ferrow {

// Draws a hidden panel once into a throwaway picture, one band per idle turn of the event
// loop, so that what its first frame needs (fitted texts, glyphs, symbols, thumbnails of
// the first screen, style pixmaps) is made while nobody waits and that frame only
// composes. Stops as soon as the panel is shown (the show paints what is left itself);
// `finished` runs after the last band, not after a stop. Deletes itself either way.
class PanelWarmUp : public QObject {
    Q_OBJECT

public:
    // Bands this tall at most, in points: each turn stays a few milliseconds.
    static constexpr int kBandHeight = 160;

    PanelWarmUp(QWidget &panel, std::function<void()> finished);

    // Starts drawing on the next idle turn.
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawNextBand();
    void stop();

    QWidget &m_panel;
    std::function<void()> m_finished;
    QList<QRect> m_bands;
    QTimer m_turn;
};

} // namespace ferrow
