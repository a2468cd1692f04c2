#pragma once

#include <QString>
#include <QUrl>

namespace ferrow {

// The constants that name the product and its maker's web presence, so user-visible texts,
// the data folder, the crash-report release name and the web links all draw on one source.
namespace Brand {

QString name();               // "Tavrin"
QString dataDirectoryName();  // "Ferrow"
QString bundlePrefix();       // "com.kestova.ferrow": log subsystem, secret-store service, release names
QUrl siteURL();
QUrl termsURL();              // siteURL + "/terms"
QUrl privacyURL();            // siteURL + "/privacy"
QString domain();
QString supportEmail();
QString legalEntity();

// The folder that holds the history database and the blob folder: "Ferrow" under the XDG data
// home (~/.local/share/Ferrow); empty when the system names no data home. Only computes the
// path; PrivateFolder::ensure creates it.
QString dataDirectoryPath();

// `url` with one more path component, joined by exactly one "/".
QUrl appendingPathComponent(const QUrl &url, const QString &component);

} // namespace Brand

} // namespace ferrow
