#pragma once

#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"

#include "QStringPrinting.h"
#include "SampleClips.h"
#include "WaitFor.h"

#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>


namespace ferrow::test {

// An environment over an in-memory database and a temporary blob folder, with helpers that
// store clips of every kind the way capture stores them and wait for the model to see them.
class PanelFixture : public ::testing::Test, protected FakePlatformServices {
protected:
    PanelFixture()
        : defaults(dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat),
          database(AppDatabase::inMemory()), blobs(dir.filePath(QStringLiteral("Blobs")))
    {
    }

    AppEnvironment &environment(bool snapshot = false)
    {
        if (!env) {
            env = std::make_unique<AppEnvironment>(database, blobs,
                                                   std::make_unique<SettingsStore>(defaults, loginItem), snapshot,
                                                   platform(), backendFakes.backend(), timings);
            env->setAccessibilityGranted(true);
        }
        return *env;
    }

    ItemRepository items() const { return ItemRepository(database); }

public:
    static ClipboardItem clip(ContentType type, std::optional<QString> text, qint64 ageSeconds = 120)
    {
        return sampleClip(type, std::move(text), ageSeconds);
    }

protected:
    // Stores `item` and waits until the panel model lists it.
    ClipboardItem store(ClipboardItem item)
    {
        environment();
        const ClipboardItem stored = items().capture(item);
        waitForRecent(stored.id);
        return stored;
    }

    ClipboardItem storeText(const QString &text, qint64 ageSeconds = 120)
    {
        return store(clip(ContentType::Text, text, ageSeconds));
    }

    ClipboardItem storeImage(QSize size, QColor colour = QColor(80, 140, 220))
    {
        return store(sampleImage(blobs, size, colour));
    }

    ClipboardItem storeFiles(const QStringList &paths)
    {
        ClipboardItem item = clip(ContentType::FileList, paths.join(u'\n'));
        item.filePaths = paths;
        return store(item);
    }

    Folder createFolder(const QString &name)
    {
        environment();
        const Folder folder = FolderRepository(database).create(name);
        waitFor([&] {
            for (const Folder &f : env->folderList())
                if (f.id == folder.id)
                    return true;
            return false;
        });
        return folder;
    }

    // One of every kind, newest last: text, link, e-mail, colour, code, number, image, files.
    void storeEveryKind()
    {
        storeFiles({QStringLiteral("/home/ada/Reports/Quarterly report.pdf"), QStringLiteral("/home/ada/notes.txt"),
                    QStringLiteral("/home/ada/data.csv")});
        storeImage(QSize(400, 300));
        storeText(QStringLiteral("  42.5 \n"), 300);
        storeText(QStringLiteral("fn main() {\n    let answer = 42;\n\n    println!(\"{answer}\");\n}\n"), 600);
        storeText(QStringLiteral("#FF8000"), 1200);
        storeText(QStringLiteral("ada@example.com"), 4000);
        storeText(QStringLiteral("https://www.example.com/docs/guide?lang=en"), 8000);
        storeText(QStringLiteral("Meeting notes\nBring the slides\nAsk about the budget"), 90000);
    }

    void waitForRecent(const QString &id)
    {
        waitFor([&] {
            for (const ClipboardItem &item : env->recentItems())
                if (item.id == id)
                    return true;
            return false;
        });
    }

    // Sets the search text and waits for the results it brings (a blank text brings them
    // at once).
    void searchFor(const QString &text)
    {
        QSignalSpy answered(&environment(), &AppEnvironment::searchResultsChanged);
        env->setSearchText(text);
        ASSERT_TRUE(!answered.isEmpty() || answered.wait(5000)) << "no results for " << text.toStdString();
    }

    // Waits for the results of the search just typed; nothing may have run the event loop
    // since, so they cannot have arrived yet.
    void waitForTypedSearch()
    {
        QSignalSpy answered(&environment(), &AppEnvironment::searchResultsChanged);
        ASSERT_TRUE(answered.wait(5000)) << "no results for " << env->searchText().toStdString();
    }

    TempDir dir;
    QSettings defaults;
    AppDatabase database;
    BlobStore blobs;
    AppTimings timings;
    FakeBackendServices backendFakes;
    std::unique_ptr<AppEnvironment> env;
};

} // namespace ferrow::test
