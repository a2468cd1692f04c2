#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace ferrow {

class SourceAppResolver;

// Icons of source applications (by the clip's application id) and of file types (by the
// lower-cased extension). Both are remembered for the life of the cache; an application
// without an icon is never asked again. File-type icons are bundled symbols chosen from
// the name alone: the file is never opened. Main thread only (so is the resolver).
class IconCache : public QObject {
    Q_OBJECT

public:
    explicit IconCache(const SourceAppResolver *resolver, QObject *parent = nullptr);

    // The application's icon, looked up now if it was not yet: for one-off renders.
    std::optional<QImage> appIcon(const std::optional<QString> &bundleID);
    // For painting, which never waits on a lookup: the icon when known, nothing when the
    // application has none, or a null image while the lookup is due. Lookups run one per
    // pass of the event loop, outside any paint; appIconReady follows each.
    std::optional<QImage> appIconSoon(const std::optional<QString> &bundleID);
    // Queues the lookups of applications not yet known (a list of clips arrived).
    void prefetch(const std::optional<QString> &bundleID);

    // The symbol name of the file type's icon; never empty.
    QString fileIcon(const QString &path);

    static QString extension(const QString &path);

Q_SIGNALS:
    // The lookup of `bundleID` is done, with or without an icon.
    void appIconReady(const QString &bundleID);

private:
    bool isKnown(const QString &bundleID) const;
    void lookUp(const QString &bundleID);
    void lookUpNext();

    const SourceAppResolver *m_resolver;
    QHash<QString, QImage> m_apps;
    QSet<QString> m_missingApps;
    QStringList m_due;
    QTimer m_lookups;
    QHash<QString, QString> m_fileTypes;
};

} // namespace ferrow
