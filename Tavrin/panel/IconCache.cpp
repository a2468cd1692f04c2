#include "IconCache.h"

#include "platform/SourceAppResolver.h"

#include <QIcon>
#include <QMimeDatabase>

namespace ferrow {

namespace {

QString symbolForMimeType(const QMimeType &type)
{
    const QString name = type.name();
    if (name == u"application/pdf")
        return QStringLiteral("file.pdf");
    if (name == u"inode/directory")
        return QStringLiteral("folder");
    if (name.startsWith(u"image/"))
        return QStringLiteral("file.image");
    if (name.startsWith(u"audio/"))
        return QStringLiteral("file.audio");
    if (name.startsWith(u"video/"))
        return QStringLiteral("file.video");
    const auto is = [&](const char *ancestor) { return type.inherits(QLatin1String(ancestor)); };
    if (name.contains(u"spreadsheet") || name.contains(u"excel") || name == u"text/csv")
        return QStringLiteral("file.spreadsheet");
    if (is("application/zip") || name.contains(u"compressed") || name.contains(u"-tar") ||
        name.contains(u"archive") || name.contains(u"7z") || name.contains(u"rar"))
        return QStringLiteral("file.archive");
    if (name.startsWith(u"text/x-") || name.contains(u"script") || name == u"application/json" ||
        name == u"application/xml" || name == u"text/html" || name == u"text/css")
        return QStringLiteral("file.code");
    if (is("text/plain") || name.contains(u"document") || name.contains(u"msword") || name.contains(u"rtf"))
        return QStringLiteral("file.text");
    return QStringLiteral("file");
}

} // namespace

QString IconCache::extension(const QString &path)
{
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

std::optional<QImage> IconCache::appIcon(const std::optional<QString> &bundleID)
{
    if (!bundleID || !m_resolver || m_missingApps.contains(*bundleID))
        return std::nullopt;
    if (auto found = m_apps.constFind(*bundleID); found != m_apps.cend())
        return *found;
    const QIcon icon = m_resolver->icon(bundleID);
    // Made once at twice the largest size drawn (18 points), sharp at a scale of 2.
    const QImage picture = icon.isNull() ? QImage() : icon.pixmap(36, 36).toImage();
    if (picture.isNull()) {
        m_missingApps.insert(*bundleID);
        return std::nullopt;
    }
    m_apps.insert(*bundleID, picture);
    return picture;
}

QString IconCache::fileIcon(const QString &path)
{
    const QString key = extension(path);
    if (auto found = m_fileTypes.constFind(key); found != m_fileTypes.cend())
        return *found;
    static const QMimeDatabase mimes;
    const QString symbol = key.isEmpty() ? QStringLiteral("file")
                                         : symbolForMimeType(mimes.mimeTypeForFile(QStringLiteral("x.") + key,
                                                                                   QMimeDatabase::MatchExtension));
    m_fileTypes.insert(key, symbol);
    return symbol;
}

} // namespace ferrow
