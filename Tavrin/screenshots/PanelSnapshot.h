#pragma once

#include "support/Failure.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace ferrow {

class AppEnvironment;

// The screenshot mode ("-ferrowSnapshot DIR"): the history panel and the four onboarding
// pages drawn off-screen from the sample history into PNG files. It runs before any
// window exists and needs no display; it never opens the user's history, settings,
// keyring or the network.
namespace PanelSnapshot {

inline constexpr auto kArgument = "-ferrowSnapshot";

// The mode's own errors; the description is what "snapshot failed: " is followed by.
class Failure : public ferrow::Failure {
public:
    using ferrow::Failure::Failure;
};

// Draws the panel of an environment in one colour scheme (the panel library's renderer,
// handed in so this layer stays apart from the panel's widgets).
using PanelRenderer = std::function<QImage(AppEnvironment &environment, bool isDark)>;

// Whether the command line asks for the mode (with or without a folder after it).
bool isRequested(int argc, char **argv);

// Before the application object exists: the off-screen platform unless one is set, and
// Qt's own messages kept off standard output and error for the rest of the process, so
// those carry only the mode's lines.
void prepareProcess();

// An environment over an in-memory history filled with the sample data, a fresh
// temporary blob folder and settings of its own, with inert desktop services and no
// network use. Its folder is made in `tempFolder` (empty: the system's temporary folder,
// or /tmp when TMPDIR names none) and removed with the environment. Throws the first
// failure.
class Environment {
public:
    explicit Environment(const QString &tempFolder = QString());
    ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    AppEnvironment &app() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Encodes `image` as PNG into `path`, replacing a file already there. Throws Failure
// ("... for <file name>") or the file system's error text.
void write(const QImage &image, const QString &path);

// The seven panel pictures, "1-grid-dark.png" to "7-no-results-dark.png" (the sixth only
// while a pinboard "Snippets" exists), each after the panel state it shows; the search
// is cleared afterwards.
void renderPanels(AppEnvironment &environment, const QString &folder, const PanelRenderer &renderPanel);

// "8-onboarding-1.png" to "8-onboarding-4.png" in `folder`: pages 1 to 3 light, page 4
// dark. The first failing page ends the loop.
void renderOnboarding(AppEnvironment &environment, const QString &folder);

// The whole run into `folder` (relative to the current directory): four progress lines
// on standard error, then the result line on standard output. Returns the process's exit
// status: 0, or 1 after "snapshot failed: ..." (also for an empty folder: a usage error).
int run(const QString &folder, const PanelRenderer &renderPanel);

} // namespace PanelSnapshot

} // namespace ferrow
