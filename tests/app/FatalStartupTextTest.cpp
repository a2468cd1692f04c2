#include "app/FatalStartupText.h"

#include "store/AppDatabase.h"
#include "store/PrivateFolder.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::exception_ptr failureOpening(const QString &directory)
{
    try {
        AppDatabase::onDisk(directory);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(8); // fixed seed: the same bytes on every run
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

// Issue 8 §4.6: random bytes over the history file were reported as a missing or
// unwritable folder.
TEST(FatalStartupText, ForeignFileIsNamedAndLeftUntouched)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *says;
    };
    QByteArray damaged = randomBytes(8192);
    damaged.replace(0, 16, QByteArray("SQLite format 3\0", 16)); // the header alone does not make a database
    const Case cases[] = {
        {"random bytes", randomBytes(8192), " is not a database."},
        {"text", QByteArray("not a history\n"), " is not a database."},
        {"valid header, garbage after it", damaged, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString file = dir.filePath(AppDatabase::fileName);
        writeAll(file, c.bytes);

        const std::exception_ptr failure = failureOpening(dir.path());
        ASSERT_TRUE(failure) << "the open must fail";
        EXPECT_EQ(readAll(file), c.bytes) << "the file stays as it was";

        const FatalStartupText text = FatalStartupText::forFailure(failure, dir.path());
        EXPECT_TRUE(text.message.endsWith(QStringLiteral(" could not open its database")));
        EXPECT_TRUE(text.informative.startsWith(QDir::toNativeSeparators(file) + QLatin1Char(' ')))
            << text.informative.toStdString();
        if (c.says)
            EXPECT_TRUE(text.informative.contains(QLatin1String(c.says))) << text.informative.toStdString();
        else
            EXPECT_TRUE(text.informative.contains(QLatin1String(" is not a database."))
                        || text.informative.contains(QLatin1String(" is damaged.")))
                << text.informative.toStdString();
        EXPECT_FALSE(text.informative.contains(QLatin1String("missing or unwritable")));
    }
}

TEST(FatalStartupText, FolderFailuresKeepTheFolderText)
{
    test::TempDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    writeAll(blocker, "in the way");
    const std::exception_ptr failure = failureOpening(blocker + QStringLiteral("/Ferrow"));
    ASSERT_TRUE(failure);
    const QString home = QDir::homePath() + QStringLiteral("/.local/share/Ferrow");
    for (const std::exception_ptr &cause : {failure, std::exception_ptr()}) {
        const FatalStartupText text = FatalStartupText::forFailure(cause, home);
        EXPECT_EQ(text.informative, QStringLiteral("The history lives in ~/.local/share/Ferrow. If that folder is "
                                                   "missing or unwritable, Tavrin cannot run."));
    }
}
