// The history panel in the real application on a real X server: the global shortcut
// opens it over a text field, an arrow moves the selection, Return pastes the selected
// clip into the field. Runs under xvfb-run with a private session bus.
#include "db/DatabaseWriter.h"
#include "store/AppDatabase.h"
#include "store/ContentHasher.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"
#include "support/FirstRun.h"
#include "support/RealApp.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>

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
        return test::toolOutput(environment, program, arguments, input);
    }

    // Stores `count` text clips as a long history would hold them, straight into the
    // table before the application starts: newest last, `rare` among the oldest.
    void fillHistory(int count, const QString &rare) const
    {
        AppDatabase database = AppDatabase::onDisk(dir.filePath("data/Ferrow"));
        const Timestamp start = Timestamp::now() - std::chrono::hours(24);
        database.writer().write([&](Connection &db) {
            for (int i = 0; i < count; ++i) {
                const QString text = i == 10 ? rare
                                             : QStringLiteral("green garden gate %1 gathers grain and gravel").arg(i);
                const Timestamp at = start + std::chrono::seconds(i);
                ItemRows::insert(db, ClipboardItem(QUuid::createUuid().toString(QUuid::WithoutBraces), i + 1,
                                                   ContentType::Text, text, std::nullopt, std::nullopt,
                                                   ContentHasher::hash(text), text.toUtf8().size(), false,
                                                   std::nullopt, std::nullopt, std::nullopt, at, at, std::nullopt,
                                                   false));
            }
        });
    }

    void startFieldAndApp()
    {
        field = start(QStringLiteral(FERROW_TEXT_FIELD_WINDOW));
        ASSERT_TRUE(waitUntil([&] {
            typed += field->readAllStandardOutput();
            return typed.contains("ready");
        }));
        app = start(QStringLiteral(FERROW_APP_EXECUTABLE));
        ASSERT_TRUE(waitUntil([&] {
            log += app->readAllStandardError();
            return log.contains("Ferrow launched");
        })) << log.toStdString();
    }

    void openPanel()
    {
        run(QStringLiteral("xdotool"), {"key", "ctrl+alt+v"});
        ASSERT_TRUE(waitUntil([&] {
            return run(QStringLiteral("xdotool"), {"getwindowfocus", "getwindowname"}) == "Clipboard History";
        })) << log.toStdString();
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
    QByteArray typed;
    QByteArray log;
};

} // namespace

TEST_F(PanelX11Test, ShortcutOpensArrowsSelectReturnPastesIntoTheFieldInFront)
{
    startFieldAndApp();
    copy(QStringLiteral("older clip"));
    copy(QStringLiteral("newest clip"));

    openPanel();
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

// issue 15: with a long history each keystroke's search is still under way when Return
// comes, and Return pasted the newest clip instead of the one typed for.
TEST_F(PanelX11Test, ReturnRightAfterTypingPastesTheClipTypedFor)
{
    fillHistory(9'000, QStringLiteral("groceries for sunday"));
    startFieldAndApp();
    openPanel();
    // The keys as fast as a burst of typing comes, Return right after the last letter.
    run(QStringLiteral("xdotool"), {"key", "--delay", "0", "g", "r", "o", "c", "e", "r", "i", "e", "s", "Return"});

    typed.clear();
    ASSERT_TRUE(waitUntil([&] {
        typed += field->readAllStandardOutput();
        return typed.contains("text ") && typed.endsWith('\n'); // a paste arrives as one change
    })) << typed.toStdString() << log.toStdString();
    EXPECT_TRUE(typed.contains("text groceries for sunday")) << typed.toStdString();
    EXPECT_FALSE(typed.contains("green garden")) << typed.toStdString();
}
