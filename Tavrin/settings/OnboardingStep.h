#pragma once

#include <QString>
#include <QWidget>

namespace ferrow {

// One page of the first-run guide: a symbol, a title, a message and an extra widget
// under them, in a top-aligned column whose texts wrap and are never cut.
class OnboardingStep : public QWidget {
    Q_OBJECT
public:
    OnboardingStep(const QString &icon, const QString &title, const QString &message, QWidget *extra,
                   QWidget *parent = nullptr);
};

} // namespace ferrow
