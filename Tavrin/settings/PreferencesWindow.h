#pragma once

#include "platform/DesktopEntryIndex.h"

#include <QWidget>

class QTabWidget;

namespace ferrow {

class AppEnvironment;

// The Settings window's content: the General, Account, History and Ignored Apps tabs
// in a 500 by 400 area. It saves nothing itself: every pane writes through as the user
// changes something. The Account tab (an AccountPane) is made by the caller, who holds
// the account controller. Main thread; the environment outlives it.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    PreferencesWindow(AppEnvironment &environment, QWidget *accountPane, DesktopEntryIndex apps,
                      QWidget *parent = nullptr);

    // The smallest content size; the window grows to what its panes need.
    static constexpr QSize kContentSize{500, 400};
    QTabWidget *tabs() const { return m_tabs; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QSize fittedContentSize() const;

    QTabWidget *m_tabs;
};

} // namespace ferrow
