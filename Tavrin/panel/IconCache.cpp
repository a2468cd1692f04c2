/*
 * Keeps two caches. For application icons, the resolver's icon for an id is rendered once to a
 * 36-pixel image and stored, or the id is recorded as missing. appIcon looks up synchronously.
 * appIconSoon and prefetch only queue the id in m_due; a zero-interval timer then drives
 * lookUpNext, which handles one id per timeout, emits appIconReady and stops the timer once the
 * queue is empty. For file icons, the extension alone is mapped through the MIME database to a
 * bundled symbol name and memoized per extension.
 */
#include "IconCache.h"

#include "platform/SourceAppResolver.h"

#include <QIcon>
#include <QMimeDatabase>

namespace ferrow {

namespace {

// The first matching test wins. Exact names and media prefixes come first, then substring tests.
// For example, "application/vnd.ms-excel" gives file.spreadsheet, "application/x-7z-compressed"
// gives file.archive, and "application/javascript" gives file.code.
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
    // inherits also matches the type's ancestors in the MIME database, not just an equal name.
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
    // Only the last path segment is searched, so a dot in a directory name never counts. For
    // example, "/a.b/readme" gives "", "Photo.JPG" gives "jpg", "x.tar.gz" gives "gz", and
    // ".bashrc" gives "bashrc".
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

IconCache::IconCache(const SourceAppResolver *resolver, QObject *parent) : QObject(parent), m_resolver(resolver)
{
    // With a zero interval, the timer fires once per pass of the event loop for as long as it
    // runs.
    m_lookups.setInterval(0);
    connect(&m_lookups, &QTimer::timeout, this, &IconCache::lookUpNext);
}

bool IconCache::isKnown(const QString &bundleID) const
{
    return m_missingApps.contains(bundleID) || m_apps.contains(bundleID);
}

std::optional<QImage> IconCache::appIcon(const std::optional<QString> &bundleID)
{
    if (!bundleID || !m_resolver)
        return std::nullopt;
    // Here the resolver runs in the caller's turn; once an id is known, it is never looked up
    // again.
    if (!isKnown(*bundleID))
        lookUp(*bundleID);
    return m_apps.contains(*bundleID) ? std::optional(m_apps.value(*bundleID)) : std::nullopt;
}

std::optional<QImage> IconCache::appIconSoon(const std::optional<QString> &bundleID)
{
    if (!bundleID || !m_resolver || m_missingApps.contains(*bundleID))
        return std::nullopt;
    if (auto found = m_apps.constFind(*bundleID); found != m_apps.cend())
        return *found;
    prefetch(bundleID);
    // The null image means the lookup is due, which is distinct from nullopt, meaning the
    // application has no icon.
    return QImage();
}

void IconCache::prefetch(const std::optional<QString> &bundleID)
{
    // The m_due check keeps an id from being queued twice when several clips share an application.
    if (!bundleID || !m_resolver || isKnown(*bundleID) || m_due.contains(*bundleID))
        return;
    m_due << *bundleID;
    m_lookups.start();
}

void IconCache::lookUpNext()
{
    // One application per pass: a theme lookup reads files and may render an SVG.
    if (m_due.isEmpty()) {
        m_lookups.stop();
        return;
    }
    const QString bundleID = m_due.takeFirst();
    // appIcon may have resolved the id after it was queued; the signal is still emitted so waiting
    // painters repaint.
    if (!isKnown(bundleID))
        lookUp(bundleID);
    Q_EMIT appIconReady(bundleID);
}

void IconCache::lookUp(const QString &bundleID)
{
    const QIcon icon = m_resolver->icon(bundleID);
    // Made once at twice the largest size drawn (18 points), sharp at a scale of 2.
    const QImage picture = icon.isNull() ? QImage() : icon.pixmap(36, 36).toImage();
    // A null icon or an empty rendering is recorded as missing and never retried.
    if (picture.isNull())
        m_missingApps.insert(bundleID);
    else
        m_apps.insert(bundleID, picture);
}

QString IconCache::fileIcon(const QString &path)
{
    const QString key = extension(path);
    if (auto found = m_fileTypes.constFind(key); found != m_fileTypes.cend())
        return *found;
    // Built once and shared by every cache instance.
    static const QMimeDatabase mimes;
    const QString symbol = key.isEmpty() ? QStringLiteral("file")
                                         : symbolForMimeType(mimes.mimeTypeForFile(QStringLiteral("x.") + key,
                                                                                   QMimeDatabase::MatchExtension));
    // The empty extension is cached too, as "file".
    m_fileTypes.insert(key, symbol);
    return symbol;
}

} // namespace ferrow
