#pragma once

#include "platform/DesktopEntry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace ferrow {

class SettingsStore;
class SourceAppResolver;

// The Ignored Apps tab: the applications whose copies are never recorded. Adding and
// removing write the list to the settings, which the capture loop follows, so the next
// capture already obeys it. `apps` are the installed applications the picker offers and
// the rows are named after. Main thread; the settings and the resolver outlive it.
class IgnoreListPane : public QWidget {
    Q_OBJECT
public:
    // Picks applications to add; nothing when the user cancelled. Tests replace it.
    using Chooser = std::function<std::optional<QStringList>(QWidget *parent)>;

    IgnoreListPane(SettingsStore &settings, const SourceAppResolver &icons, QList<DesktopEntry> apps,
                   QWidget *parent = nullptr);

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

    SettingsStore &m_settings;
    const SourceAppResolver &m_icons;
    QList<DesktopEntry> m_apps;
    QHash<QString, QString> m_names; // id -> the application's name
    Chooser m_choose;
    QListWidget *m_list;
    QPushButton *m_remove;
};

} // namespace ferrow
