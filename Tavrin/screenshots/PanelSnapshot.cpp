#include "PanelSnapshot.h"

#include "settings/OnboardingView.h"
#include "ScreenshotSamples.h"
#include "SnapshotPlatform.h"

#include "app/AppEnvironment.h"
#include "app/BackendServices.h"
#include "app/SettingsStore.h"
#include "backend/InMemorySecretStore.h"
#include "backend/NetworkSession.h"
#include "backend/SupabaseConfig.h"
#include "store/AppDatabase.h"
#include "store/BlobStore.h"
#include "support/Brand.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace ferrow::PanelSnapshot {

namespace {

// Families from the fonts the install script puts on every machine, named outright so
// two machines lay the pictures out alike whatever their desktop prefers.
constexpr auto kUiFamily = "DejaVu Sans";
constexpr auto kMonospaceFamily = "DejaVu Sans Mono";
constexpr qreal kUiPointSize = 10;
constexpr int kScale = 2;

void trace(const char *step)
{
    std::fprintf(stderr, "snapshot: %s\n", step);
    std::fflush(stderr);
}

void printResult(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The same style, fonts and light palette wherever the run happens.
void applyFixedLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont::insertSubstitution(QStringLiteral("monospace"), QLatin1String(kMonospaceFamily));
    QFont::insertSubstitution(QStringLiteral("Monospace"), QLatin1String(kMonospaceFamily));
    QFont::insertSubstitution(QStringLiteral("Sans Serif"), QLatin1String(kUiFamily));
    QFont font{QLatin1String(kUiFamily)};
    font.setPointSizeF(kUiPointSize);
    QApplication::setFont(font);
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(50, 50, 52), base(30, 30, 32), text(235, 235, 240), dimmed(150, 150, 158);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window.lighter(110));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, QColor(66, 66, 70));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, dimmed);
        palette.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, QColor(110, 160, 255));
        palette.setColor(group, QPalette::Light, QColor(90, 90, 96));
        palette.setColor(group, QPalette::Midlight, QColor(74, 74, 78));
        palette.setColor(group, QPalette::Mid, QColor(40, 40, 42));
        palette.setColor(group, QPalette::Dark, QColor(24, 24, 26));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    return palette;
}

// Creates the folder with its missing parents; an existing folder is fine.
QString makeFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (!error && !QFileInfo(path).isDir())
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw Failure(path + QStringLiteral(": ") + QString::fromStdString(error.message()));
    return path;
}

// Searches and waits for the results: the search answers from a worker, and the picture
// must show its answer, not the list before it.
void search(AppEnvironment &environment, const QString &text)
{
    bool answered = false;
    QEventLoop wait;
    QObject::connect(&environment, &AppEnvironment::searchResultsChanged, &wait, [&] {
        answered = true;
        wait.quit();
    });
    QTimer::singleShot(std::chrono::seconds(10), &wait, &QEventLoop::quit);
    environment.setSearchText(text);
    if (!answered)
        wait.exec();
    if (!answered)
        throw Failure(QStringLiteral("no search results for \"") + text + QStringLiteral("\""));
}

// The first visible clip of `kind` becomes the selection; none: it stays.
void select(AppEnvironment &environment, ClipKind kind)
{
    const QList<ClipboardItem> &items = environment.visibleItems();
    for (qsizetype index = 0; index < items.size(); ++index) {
        if (environment.kind(items[index]) == kind) {
            environment.setSelectedIndex(int(index));
            return;
        }
    }
}

std::optional<QString> folderID(const AppEnvironment &environment, const QString &name)
{
    for (const Folder &folder : environment.folderList()) {
        if (folder.name == name)
            return folder.id;
    }
    return std::nullopt;
}

} // namespace

bool isRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kArgument) == 0)
            return true;
    }
    return false;
}

void prepareProcess()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The views make their icon and thumbnail pixmaps at the screen's pixel ratio; at 1 they
    // would be doubled up, blocky, into the two-pixels-per-point pictures.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // A fatal one (a platform that cannot start) still ends the run the mode's way.
        if (type == QtFatalMsg) {
            printResult(QStringLiteral("snapshot failed: ") + message.section(u'\n', 0, 0));
            std::_Exit(1);
        }
    });
}

// TMPDIR when it names a folder; otherwise a relative or missing TMPDIR would put the
// run's folder in the current directory.
QString systemTempFolder()
{
    const QString temp = QDir::tempPath();
    return QFileInfo(temp).isAbsolute() && QFileInfo(temp).isDir() ? temp : QStringLiteral("/tmp");
}

struct Environment::Parts {
    std::optional<QTemporaryDir> folder; // declared first: removed after everything in it is closed
    SnapshotPlatform platform;
    NetworkSession network; // handed to the account, which is never started here
    std::unique_ptr<QSettings> defaults;
    std::unique_ptr<AppEnvironment> app;
};

Environment::Environment(const QString &tempFolder) : m_parts(std::make_unique<Parts>())
{
    AppDatabase database = AppDatabase::inMemory();
    // A new folder per run, so no run sees another's blobs; the snapshot settings suite lives
    // beside them, so no earlier run's or user's value changes the pictures.
    const QString parent = tempFolder.isEmpty() ? systemTempFolder() : tempFolder;
    m_parts->folder.emplace(QDir(parent).filePath(QStringLiteral("ferrow-snapshot-XXXXXX")));
    if (!m_parts->folder->isValid())
        throw Failure(QStringLiteral("could not create a temporary folder in ") + parent);
    const QString root = m_parts->folder->path();
    BlobStore blobs(root + QStringLiteral("/Blobs"));
    const QString suite = Brand::bundlePrefix() + QStringLiteral(".snapshot");
    m_parts->defaults = std::make_unique<QSettings>(root + u'/' + suite + QStringLiteral(".ini"), QSettings::IniFormat);
    if (m_parts->defaults->status() != QSettings::NoError)
        throw Failure(QStringLiteral("could not create snapshot defaults"));
    seed(database, blobs);

    const PlatformServices platform = m_parts->platform.services();
    auto settings = std::make_unique<SettingsStore>(*m_parts->defaults, *platform.loginItem);
    const BackendServices backend{SupabaseConfig::production(), std::make_shared<InMemorySecretStore>(),
                                  &m_parts->network, {}, {}};
    m_parts->app = std::make_unique<AppEnvironment>(std::move(database), std::move(blobs), std::move(settings),
                                                    /*isSnapshot=*/true, platform, backend);
    m_parts->app->setAccessibilityGranted(true);
}

Environment::~Environment() = default;

AppEnvironment &Environment::app() const
{
    return *m_parts->app;
}

void write(const QImage &image, const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    if (image.isNull())
        throw Failure(QStringLiteral("renderer produced no image for ") + file);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Failure(QStringLiteral("PNG encoding failed for ") + file);
    // Written aside and renamed over the old picture, so a failed run never leaves half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit())
        throw Failure(path + QStringLiteral(": ") + out.errorString());
}

void renderPanels(AppEnvironment &environment, const QString &folder, const PanelRenderer &renderPanel)
{
    const auto shoot = [&](const char *file, bool dark) {
        write(renderPanel(environment, dark), QDir(folder).filePath(QLatin1String(file)));
    };
    shoot("1-grid-dark.png", true);
    shoot("2-grid-light.png", false);
    environment.setPreviewing(true);
    select(environment, ClipKind::Code);
    shoot("3-preview-code-dark.png", true);
    select(environment, ClipKind::Color);
    shoot("4-preview-color-light.png", false);
    environment.setPreviewing(false);
    environment.setFilter(PanelFilter::kind(ClipKind::Code));
    shoot("5-filter-code-light.png", false);
    if (const std::optional<QString> snippets = folderID(environment, QStringLiteral("Snippets"))) {
        environment.setFilter(PanelFilter::folder(*snippets));
        shoot("6-pinboard-dark.png", true);
    }
    environment.setFilter(PanelFilter::all());
    search(environment, QStringLiteral("zzzz no such clip"));
    shoot("7-no-results-dark.png", true);
    environment.setSearchText(QString());
}

void renderOnboarding(AppEnvironment &environment, const QString &folder)
{
    const QPalette light = QApplication::palette();
    for (int page = 1; page <= 4; ++page) {
        // The views take some colours from the application's palette as they are built.
        QApplication::setPalette(page == 4 ? darkPalette() : light);
        const OnboardingView::Services services{*environment.platform().shortcuts,
                                                environment.accessibilityStatus(), environment.isSnapshot()};
        OnboardingView view(services, [] {}, page - 1, 3);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QApplication::sendPostedEvents();
        QImage image(view.size() * kScale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kScale);
        image.fill(view.palette().color(QPalette::Window));
        QPainter painter(&image);
        view.render(&painter);
        painter.end();
        view.hide();
        write(image, QDir(folder).filePath(QStringLiteral("8-onboarding-%1.png").arg(page)));
    }
    QApplication::setPalette(light);
}

int run(const QString &folder, const PanelRenderer &renderPanel)
{
    if (folder.isEmpty()) {
        printResult(QStringLiteral("snapshot failed: no output folder given (usage: %1 %2 DIR)")
                        .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QLatin1String(kArgument)));
        return 1;
    }
    applyFixedLook();
    try {
        trace("start");
        const QString path = makeFolder(folder);
        trace("makeEnvironment");
        const Environment environment;
        trace("environment ready");
        trace("render 1");
        renderPanels(environment.app(), path, renderPanel);
        renderOnboarding(environment.app(), path);
        printResult(QStringLiteral("snapshots written to ") + path);
        return 0;
    } catch (const std::exception &error) { // a Failure's what() is its description
        printResult(QStringLiteral("snapshot failed: ") + QString::fromUtf8(error.what()));
        return 1;
    }
}

} // namespace ferrow::PanelSnapshot
