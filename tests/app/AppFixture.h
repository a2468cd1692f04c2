#pragma once

#include "app/AppEnvironment.h"
#include "app/FakeAppViews.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"

#include "store/ItemRepository.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ferrow::test {

// An environment over an in-memory database, a temporary blob folder and settings file,
// and the platform fakes; timers shortened so nothing waits for real time.
class AppFixture : public ::testing::Test, protected FakePlatformServices {
protected:
    AppFixture()
        : defaults(dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat), database(AppDatabase::inMemory()),
          blobs(dir.filePath(QStringLiteral("Blobs")))
    {
        timings.capturePoll = std::chrono::milliseconds(1);
        timings.pasteKeystrokeDelay = std::chrono::milliseconds(1);
        timings.openPanelAtLaunchDelay = std::chrono::milliseconds(1);
        sourceApps.setCurrent(SourceApp{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), {}});
    }

    AppEnvironment &environment()
    {
        if (!env) {
            env = std::make_unique<AppEnvironment>(database, blobs, std::make_unique<SettingsStore>(defaults, loginItem),
                                                   false, platform(), backendFakes.backend(), timings);
            env->isPanelKey = [this] { return panelIsKey; };
        }
        return *env;
    }

    ItemRepository items() const { return ItemRepository(database); }

    // Another program copies plain text; the monitor then polls once and the capture
    // worker stores what it read.
    void copyText(const QString &text, QList<FakePasteboard::Representation> extra = {})
    {
        copyTextWithoutWaiting(text, std::move(extra));
        ASSERT_TRUE(settleCaptures());
    }

    // The same, returning as soon as the poll has handed the copy to the worker.
    void copyTextWithoutWaiting(const QString &text, QList<FakePasteboard::Representation> extra = {})
    {
        environment(); // exists before the copy, as at launch
        extra.prepend({QStringLiteral("text/plain"), text.toUtf8()});
        pasteboard.simulateForeignCopy(extra);
        environment().monitor().poll();
    }

    // Waits until the images handed to the capture worker are stored (or dropped).
    bool settleCaptures()
    {
        return QTest::qWaitFor([this] { return !environment().monitor().hasPendingCaptures(); }, 5000);
    }

    // Waits until the panel's edits asked for so far are written, then lets the lists take
    // in what they changed.
    void settleEdits()
    {
        environment().waitForEdits();
        QCoreApplication::processEvents();
    }

    // Stores clips through the capture path, newest last in `texts`.
    void captureTexts(const QStringList &texts)
    {
        for (const QString &text : texts)
            copyText(text);
        QCoreApplication::processEvents(); // deliver the observation
    }

    // Sets the search text and waits for the results it brings (a blank text brings them
    // at once).
    void searchFor(const QString &text)
    {
        QSignalSpy answered(&environment(), &AppEnvironment::searchResultsChanged);
        environment().setSearchText(text);
        ASSERT_TRUE(!answered.isEmpty() || answered.wait(5000)) << "no results for " << text.toStdString();
    }

    QStringList blobFiles() const
    {
        return QDir(blobs.root()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempDir dir;
    QSettings defaults;
    AppDatabase database;
    BlobStore blobs;
    AppTimings timings;
    FakeBackendServices backendFakes;
    FakeAppViews views;
    bool panelIsKey = false;
    std::unique_ptr<AppEnvironment> env;
};

} // namespace ferrow::test
