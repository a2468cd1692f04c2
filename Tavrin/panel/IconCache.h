#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <optional>

namespace ferrow {

class SourceAppResolver;

// Icons of source applications (by the clip's application id) and of file types (by the
// lower-cased extension). Both are remembered for the life of the cache; an application
// without an icon is never asked again. File-type icons are bundled symbols chosen from
// the name alone: the file is never opened. Main thread only.
class IconCache {
public:
    explicit IconCache(const SourceAppResolver *resolver) : m_resolver(resolver) {}

    std::optional<QImage> appIcon(const std::optional<QString> &bundleID);
    // The symbol name of the file type's icon; never empty.
    QString fileIcon(const QString &path);

    static QString extension(const QString &path);

private:
    const SourceAppResolver *m_resolver;
    QHash<QString, QImage> m_apps;
    QSet<QString> m_missingApps;
    QHash<QString, QString> m_fileTypes;
};

} // namespace ferrow
