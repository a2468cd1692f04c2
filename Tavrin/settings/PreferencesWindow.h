#pragma once

#include "app/AccessibilityStatus.h"
#include "platform/DesktopEntry.h"

#include <QList>
#include <QWidget>

class QTabWidget;

namespace ferrow {

class HistoryStorage;
class SettingsStore;
class ShortcutRegistry;
class SourceAppResolver;
class UpdateController;

// The Settings window's content: the General, Account, History and Ignored Apps tabs
// in a 500 by 400 area. It saves nothing itself: every pane writes through as the user
// changes something. The Account tab (an AccountPane) is made by the caller, who holds
// the account controller. Main thread; what it is given outlives it.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    // What the General, History and Ignored Apps tabs reach of the application.
    struct Services {
        SettingsStore &settings;
        UpdateController *updates; // none: no updates section
        ShortcutRegistry &shortcuts;
        AccessibilityStatus accessibility;
        HistoryStorage &history;
        const SourceAppResolver &sourceApps;
    };

    // `apps`: the installed applications, for the Ignored Apps tab.
    PreferencesWindow(Services services, QWidget *accountPane, QList<DesktopEntry> apps, QWidget *parent = nullptr);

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
