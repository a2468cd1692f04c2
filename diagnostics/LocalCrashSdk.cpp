/*
 * Ties the crash spool, the signal handler and the uploader together. start parses the endpoint,
 * creates the spool folder, installs the handler and hands every claimed pending report to a new
 * uploader; close tears these down again. Breadcrumbs live in a bounded list that is rewritten
 * into the handler as escaped lines after each addition.
 */
#include "LocalCrashSdk.h"

#include "CrashSignalHandler.h"
#include "CrashUploader.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSysInfo>
#include <QTimer>

namespace ferrow {

LocalCrashSdk::LocalCrashSdk(CrashSpool spool)
    : m_spool(std::move(spool))
{
}

LocalCrashSdk::~LocalCrashSdk()
{
    CrashSignalHandler::uninstall();
}

bool LocalCrashSdk::start(const std::function<void(CrashOptions &)> &configure)
{
    // A second start first tears down the handler and uploader of the previous one.
    close();
    m_options = CrashOptions{};
    if (configure)
        configure(m_options);
    const std::optional<CrashEndpoint> endpoint = CrashEndpoint::parse(m_options.dsn);
    if (!endpoint) {
        // The endpoint itself carries a key: never logged.
        qCWarning(log::app) << "Crash reporting stays off: the endpoint is not an https link with a key and a project";
        return false;
    }
    if (!m_spool.ensure()) {
        qCWarning(log::app) << "Crash reporting stays off: cannot create its folder";
        return false;
    }
    // The folder goes in the file system's encoding, the release name and host name as UTF-8.
    const CrashSignalHandler::Setup setup{QFile::encodeName(m_spool.folder()), m_options.releaseName.toUtf8(),
                                          QSysInfo::machineHostName().toUtf8()};
    if (!CrashSignalHandler::install(setup)) {
        qCWarning(log::app) << "Crash reporting stays off: its folder path is too long";
        return false;
    }
    m_breadcrumbs.clear();
    CrashSignalHandler::setBreadcrumbs({});
    m_running = true;

    // Parented to the application so it goes before the event loop's objects do.
    m_uploader = new CrashUploader(*endpoint, m_spool, m_options.beforeSend, QCoreApplication::instance());
    m_uploader->send(m_spool.claimPending());
    return true;
}

void LocalCrashSdk::close()
{
    if (!m_running)
        return;
    CrashSignalHandler::uninstall();
    if (m_uploader) {
        // Abandoning before deleteLater puts requests in flight back to waiting, so closing loses
        // no report.
        m_uploader->abandon();
        m_uploader->deleteLater();
    }
    m_running = false;
}

void LocalCrashSdk::addBreadcrumb(const CrashBreadcrumb &breadcrumb)
{
    if (!m_running || m_options.maxBreadcrumbs <= 0)
        return;
    std::optional<CrashBreadcrumb> kept = breadcrumb;
    if (m_options.beforeBreadcrumb)
        kept = m_options.beforeBreadcrumb(breadcrumb);
    if (!kept)
        return;
    m_breadcrumbs.append(*kept);
    // The oldest crumbs drop first: with maxBreadcrumbs 3, adding a fourth removes the first one.
    while (m_breadcrumbs.size() > m_options.maxBreadcrumbs)
        m_breadcrumbs.removeFirst();
    QByteArray lines;
    for (const CrashBreadcrumb &crumb : std::as_const(m_breadcrumbs))
        lines += "breadcrumb " + CrashSignalHandler::escapeValue(crumb.message.toUtf8()) + '\n';
    CrashSignalHandler::setBreadcrumbs(lines);
}

void LocalCrashSdk::discardPendingReports()
{
    m_spool.discardAll();
}

bool LocalCrashSdk::waitForUploads(std::chrono::milliseconds timeout)
{
    if (!m_uploader || m_uploader->isIdle())
        return true;
    QEventLoop loop;
    QObject::connect(m_uploader.data(), &CrashUploader::idle, &loop, &QEventLoop::quit);
    // The loop ends on whichever comes first, the uploader's idle signal or the timeout.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    // m_uploader is a QPointer, so an uploader deleted while the loop ran reads as null and counts
    // as done.
    return !m_uploader || m_uploader->isIdle();
}

} // namespace ferrow
