// The history panel in the real application on a real X server: the global shortcut
// opens it over a text field, an arrow moves the selection, Return pastes the selected
// clip into the field. Runs under xvfb-run with a private session bus.
#include "store/AppDatabase.h"
#include "store/ItemRepository.h"
#include "support/FirstRun.h"
#include "support/RealApp.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ferrow;
using namespace std::chrono_literals;

namespace {

// The panel test starts a text field and the application; both may be slow on a loaded X server.
bool waitUntil(const std::function<bool()> &condition)
{
    return test::waitUntil(condition, 15s);
}

class PanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment = test::privateAppEnvironment(dir.path());
        // The first-run guide would take the front from the text field.
        ASSERT_TRUE(test::markFirstRunDone(dir.filePath("config")));
    }

    void TearDown() override
    {
        for (QProcess *process : {app.get(), field.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        return process;
    }

    QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        auto process = start(program, arguments);
        process->write(input);
        process->closeWriteChannel();
        process->waitForFinished(5000);
        return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    }

    bool historyHolds(const QString &text) const
    {
        AppDatabase database = AppDatabase::onDisk(dir.filePath("data/Ferrow"));
        const auto clips = ItemRepository(database).recent(10);
        return std::any_of(clips.begin(), clips.end(), [&](const ClipboardItem &c) { return c.text == text; });
    }

    void copy(const QString &text)
    {
        run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, text.toUtf8());
        ASSERT_TRUE(waitUntil([&] { return historyHolds(text); })) << log.toStdString();
    }

    test::TempDir dir;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> app;
    std::unique_ptr<QProcess> field;
    QByteArray log;
};

} // namespace

TEST_F(PanelX11Test, ShortcutOpensArrowsSelectReturnPastesIntoTheFieldInFront)
{
    field = start(QStringLiteral(FERROW_TEXT_FIELD_WINDOW));
    QByteArray typed;
    ASSERT_TRUE(waitUntil([&] {
        typed += field->readAllStandardOutput();
        return typed.contains("ready");
    }));
    app = start(QStringLiteral(FERROW_APP_EXECUTABLE));
    ASSERT_TRUE(waitUntil([&] {
        log += app->readAllStandardError();
        return log.contains("Ferrow launched");
    })) << log.toStdString();
    copy(QStringLiteral("older clip"));
    copy(QStringLiteral("newest clip"));

    run(QStringLiteral("xdotool"), {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xdotool"), {"getwindowfocus", "getwindowname"}) == "Clipboard History";
    })) << log.toStdString();
    // The grid holds the newest first; Right selects the older clip.
    run(QStringLiteral("xdotool"), {"key", "Right"});
    run(QStringLiteral("xdotool"), {"key", "Return"});

    typed.clear();
    ASSERT_TRUE(waitUntil([&] {
        typed += field->readAllStandardOutput();
        return typed.contains("text older clip");
    })) << typed.toStdString() << log.toStdString();
    EXPECT_FALSE(typed.contains("newest clip"));
    EXPECT_EQ(run(QStringLiteral("xdotool"), {"getwindowfocus", "getwindowname"}), QStringLiteral("Text Field"));
}
