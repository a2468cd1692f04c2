/*
 * Holds the state that the panel's views share. The icon cache starts from the model's source
 * apps, and setAppearance stores both settings before it emits appearanceChanged, so views repaint
 * with the new values.
 */
#include "PanelContext.h"

#include "app/PanelModel.h"

namespace ferrow {

PanelContext::PanelContext(PanelModel &model, bool isDark, bool reduceMotion, QObject *parent)
    : QObject(parent), m_model(model), m_isDark(isDark), m_reduceMotion(reduceMotion),
      m_icons(model.sourceApps())
{
}

bool PanelContext::isSnapshot() const
{
    return m_model.isSnapshot();
}

void PanelContext::setAppearance(bool isDark, bool reduceMotion)
{
    m_isDark = isDark;
    m_reduceMotion = reduceMotion;
    Q_EMIT appearanceChanged();
}

} // namespace ferrow
