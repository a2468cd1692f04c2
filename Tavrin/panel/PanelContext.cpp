#include "PanelContext.h"

#include "app/AppEnvironment.h"

namespace ferrow {

PanelContext::PanelContext(AppEnvironment &environment, bool isDark, bool reduceMotion, QObject *parent)
    : QObject(parent), m_environment(environment), m_isDark(isDark), m_reduceMotion(reduceMotion),
      m_icons(environment.platform().sourceApps)
{
}

bool PanelContext::isSnapshot() const
{
    return m_environment.isSnapshot();
}

void PanelContext::setAppearance(bool isDark, bool reduceMotion)
{
    m_isDark = isDark;
    m_reduceMotion = reduceMotion;
    Q_EMIT appearanceChanged();
}

} // namespace ferrow
