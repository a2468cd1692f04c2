#pragma once

#include "platform/DesktopEntryIndex.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace ferrow {

class AppEnvironment;

// The Ignored Apps tab: the applications whose copies are never recorded. Adding and
// removing write the list to the settings and hand the capture loop a new filter, so
// the next capture already follows it. Main thread; the environment outlives it.
class IgnoreListPane : public QWidget {
    Q_OBJECT
public:
    // Picks applications to add; nothing when the user cancelled. Tests replace it.
    using Chooser = std::function<std::optional<QStringList>(QWidget *parent)>;

    IgnoreListPane(AppEnvironment &environment, DesktopEntryIndex apps, QWidget *parent = nullptr);

    // Ids in plain code-unit order: upper case before lower case, as the filter compares.
    static QStringList sorted(const QSet<QString> &ids);
    QString displayName(const QString &id) const;

    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }
    QListWidget *list() const { return m_list; }
    QSet<QString> selection() const;

    void addApp();
    void removeSelected();

private:
    void showList();
    void replaceFilter();

    AppEnvironment &m_environment;
    DesktopEntryIndex m_apps;
    Chooser m_choose;
    QListWidget *m_list;
    QPushButton *m_remove;
};

} // namespace ferrow
