#pragma once

#include "settings/AccountPane.h"

#include "platform/DesktopEntryIndex.h"

#include <QWidget>

class QTabWidget;

namespace ferrow {

class AccountController;
class AppEnvironment;

// The Settings window's content: the General, Account, History and Ignored Apps tabs
// in a 500 by 400 area. It saves nothing itself: every pane writes through as the user
// changes something. Main thread; environment and controller outlive it.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    PreferencesWindow(AppEnvironment &environment, AccountController &account, AccountPane::CopySecret copySecret,
                      DesktopEntryIndex apps, QWidget *parent = nullptr);

    static constexpr QSize kContentSize{500, 400};
    QTabWidget *tabs() const { return m_tabs; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTabWidget *m_tabs;
};

} // namespace ferrow
