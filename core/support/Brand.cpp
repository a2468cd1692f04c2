/*
 * Returns fixed product names, web links and contact strings, and derives the rest from them: the
 * terms and privacy links come from the site link through appendingPathComponent, and the data
 * folder path from the platform's data location.
 */
#include "Brand.h"

#include <QStandardPaths>

namespace ferrow::Brand {

QString name()
{
    return QStringLiteral("Tavrin");
}

QString dataDirectoryName()
{
    return QStringLiteral("Ferrow");
}

QString bundlePrefix()
{
    return QStringLiteral("com.kestova.ferrow");
}

QUrl siteURL()
{
    return QUrl(QStringLiteral("https://tavrin.app"), QUrl::StrictMode);
}

QUrl termsURL()
{
    return appendingPathComponent(siteURL(), QStringLiteral("terms"));
}

QUrl privacyURL()
{
    return appendingPathComponent(siteURL(), QStringLiteral("privacy"));
}

QString domain()
{
    return QStringLiteral("tavrin.app");
}

QString supportEmail()
{
    return QStringLiteral("support@tavrin.app");
}

QString legalEntity()
{
    return QStringLiteral("Kestova Software Ltd.");
}

QString dataDirectoryPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Never fall back to a folder at the file-system root.
    if (base.isEmpty())
        return {};
    // With a data home of ~/.local/share this gives ~/.local/share/Ferrow.
    return base + u'/' + dataDirectoryName();
}

QUrl appendingPathComponent(const QUrl &url, const QString &component)
{
    QString path = url.path();
    // Adds a slash only when one is missing, so an empty site path gives "/terms" and "/a/" gives
    // "/a/terms", never "//terms".
    if (!path.endsWith(u'/'))
        path += u'/';
    QUrl result = url;
    result.setPath(path + component);
    return result;
}

} // namespace ferrow::Brand
