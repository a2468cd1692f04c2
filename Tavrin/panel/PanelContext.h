#pragma once

#include "IconCache.h"
#include "Palette.h"
#include "ThumbnailCache.h"

#include <QObject>

namespace ferrow {

class PanelModel;

// What every view of one panel shares: the panel model, the colour scheme and motion
// setting in force, and the picture caches. Owned by the panel's root view; views keep
// a reference and repaint on appearanceChanged.
class PanelContext : public QObject {
    Q_OBJECT

public:
    PanelContext(PanelModel &model, bool isDark, bool reduceMotion, QObject *parent = nullptr);

    PanelModel &model() const { return m_model; }
    Palette palette() const { return Palette{m_isDark}; }
    const bool &isDark() const { return m_isDark; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool isSnapshot() const;
    // Transitions run only live and with motion allowed; otherwise they end at once.
    bool animates() const { return !m_reduceMotion && !isSnapshot(); }

    void setAppearance(bool isDark, bool reduceMotion);

    ThumbnailCache &thumbnails() { return m_thumbnails; }
    IconCache &icons() { return m_icons; }

Q_SIGNALS:
    void appearanceChanged();

private:
    PanelModel &m_model;
    bool m_isDark;
    bool m_reduceMotion;
    ThumbnailCache m_thumbnails;
    IconCache m_icons;
};

} // namespace ferrow
