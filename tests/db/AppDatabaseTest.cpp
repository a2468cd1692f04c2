/*
 * Tests opening the app database. A new file gets all six migrations and a single empty sync-state
 * row, reopening changes no byte, and the tables and item indexes match exact descriptions. Two
 * in-memory databases share nothing. Bad input is also covered: a non-database file, or a file
 * where the folder should be, raises an error and is left as it was. The default folder under
 * XDG_DATA_HOME is tightened to 0700. Foreign keys are shown to be enforced, and deleting a
 * pinboard nulls its clips' folderID.
 */
#include "ClipRows.h"

#include "db/DatabaseError.h"
#include "db/DatabaseMigrator.h"
#include "store/AppDatabase.h"
#include "store/PrivateFolder.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// These are compared as a set against the applied identifiers, so a new migration must be added
// here, but its order is not checked.
const QStringList allMigrations = {QStringLiteral("v1"), QStringLiteral("v2_sync"), QStringLiteral("v3_normalize_ids"),
                                   QStringLiteral("v4_local_content_hash"), QStringLiteral("v5_pinboard_sync"),
                                   QStringLiteral("v6_large_columns_last")};

mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Masking with 07777 drops the file-type bits, so a directory with mode 0700 compares equal to
    // 0700u.
    return info.st_mode & 07777;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // If the file cannot be opened, the failure is recorded and an empty array is returned.
    return file.readAll();
}

TEST(AppDatabaseTest, ANewFileGetsEveryMigrationAndOneEmptySyncStateRowInAPrivateFolder)
{
    TempDir temp;
    // Neither level of this path exists, so onDisk has to create the missing parents.
    const QString folder = temp.filePath(QStringLiteral("deeper/Ferrow"));
    AppDatabase db = AppDatabase::onDisk(folder);
    db.writer().read([](Connection &c) {
        EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(c), QSet<QString>(allMigrations.begin(), allMigrations.end()));
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM item")), 0);
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM folder")), 0);
        // There must be exactly one row, with id 1 and NULL in every other column, and the second
        // step must find nothing.
        Statement state(c, QStringLiteral("SELECT id, lastPulledAt, lastSyncedAt, lastPulledCursor, lastFolderCursor "
                                          "FROM syncState"));
        ASSERT_TRUE(state.step());
        EXPECT_EQ(state.integer(0), 1);
        for (int column = 1; column < 5; ++column)
            EXPECT_TRUE(state.isNull(column)) << column;
        EXPECT_FALSE(state.step());
    });
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(QDir(folder).filePath(AppDatabase::fileName)), 0600u);
    // The test expects the -wal file to exist while the database is open, and to have the same
    // 0600 mode as the main file.
    EXPECT_EQ(modeOf(QDir(folder).filePath(AppDatabase::fileName + QStringLiteral("-wal"))), 0600u);
}

TEST(AppDatabaseTest, ReopeningRunsNothingAndLeavesTheFileAsItWas)
{
    TempDir temp;
    const QString file = temp.filePath(AppDatabase::fileName);
    {
        AppDatabase db = AppDatabase::onDisk(temp.path());
        db.writer().write([](Connection &c) { insertClip(c, {.id = QStringLiteral("a")}); });
    }
    // The first database is closed at the end of its block before the bytes are taken.
    const QByteArray before = contents(file);
    { AppDatabase again = AppDatabase::onDisk(temp.path()); }
    // Reopening must write nothing to the file.
    EXPECT_EQ(contents(file), before);
}

TEST(AppDatabaseTest, TheSchemaHasTheColumnsTypesAndDefaultsTheRecordsRelyOn)
{
    AppDatabase db = AppDatabase::inMemory();
    // Each column is formatted as "name type[ NOT NULL][ DEFAULT x][ PK]", for example "sequence
    // INTEGER NOT NULL DEFAULT 0". The columns are joined in table order, so column order is
    // checked too.
    const auto columns = [&](const QString &table) {
        return db.writer().read([&](Connection &c) {
            QStringList described;
            // notnull is quoted because NOTNULL is an SQLite keyword.
            Statement info(c, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"));
            info.bind(1, table);
            while (info.step())
                described.append(QStringLiteral("%1 %2%3%4%5")
                                     .arg(info.text(0), info.text(1),
                                          info.integer(2) ? QStringLiteral(" NOT NULL") : QString(),
                                          info.isNull(3) ? QString() : QStringLiteral(" DEFAULT ") + info.text(3),
                                          info.integer(4) ? QStringLiteral(" PK") : QString()));
            return described.join(QStringLiteral(", "));
        });
    };
    EXPECT_EQ(columns(QStringLiteral("item")),
              QStringLiteral("id TEXT NOT NULL PK, sequence INTEGER NOT NULL DEFAULT 0, contentType TEXT NOT NULL, "
                             "blobPath TEXT, contentHash TEXT NOT NULL, "
                             "byteSize INTEGER NOT NULL DEFAULT 0, pinned BOOLEAN NOT NULL DEFAULT 0, folderID TEXT, "
                             "sourceAppBundleID TEXT, sourceAppName TEXT, createdAt DATETIME NOT NULL, "
                             "updatedAt DATETIME NOT NULL, deletedAt DATETIME, dirty BOOLEAN NOT NULL DEFAULT 1, "
                             "filePaths TEXT, text TEXT"));
    EXPECT_EQ(columns(QStringLiteral("folder")),
              QStringLiteral("id TEXT NOT NULL PK, name TEXT NOT NULL, sortOrder INTEGER NOT NULL DEFAULT 0, "
                             "createdAt DATETIME NOT NULL, updatedAt DATETIME NOT NULL, deletedAt DATETIME, "
                             "dirty BOOLEAN NOT NULL DEFAULT 1"));
    EXPECT_EQ(columns(QStringLiteral("syncState")),
              QStringLiteral("id INTEGER PK, lastPulledAt DATETIME, lastSyncedAt DATETIME, lastPulledCursor TEXT, "
                             "lastFolderCursor TEXT"));
    const QString indexes = db.writer().read([](Connection &c) {
        QStringList found;
        // origin 'c' keeps only indexes made by CREATE INDEX and leaves out those SQLite builds
        // for PRIMARY KEY or UNIQUE.
        Statement s(c, QStringLiteral("SELECT il.name, group_concat(ii.name) FROM pragma_index_list('item') AS il, "
                                      "pragma_index_info(il.name) AS ii WHERE il.origin = 'c' "
                                      "GROUP BY il.name ORDER BY il.name"));
        while (s.step())
            found.append(s.text(0) + QLatin1Char('(') + s.text(1) + QLatin1Char(')'));
        return found.join(QLatin1Char(' '));
    });
    EXPECT_EQ(indexes, QStringLiteral("item_on_contentHash(contentHash) item_on_dirty(dirty) "
                                      "item_on_folderID(folderID) item_on_sequence(deletedAt,sequence,pinned,folderID,dirty,updatedAt,id) "
                                      "item_on_sequence_alone(sequence)"));
}

TEST(AppDatabaseTest, TwoInMemoryDatabasesAreIndependent)
{
    AppDatabase first = AppDatabase::inMemory();
    AppDatabase second = AppDatabase::inMemory();
    first.writer().write([](Connection &c) { insertClip(c, {.id = QStringLiteral("a")}); });
    // A row written to the first database is not visible in the second.
    EXPECT_EQ(second.writer().read([](Connection &c) { return scalar(c, QStringLiteral("SELECT count(*) FROM item")); }),
              0);
}

TEST(AppDatabaseTest, AFileThatIsNotADatabaseIsAClearErrorAndStaysUntouched)
{
    // Both samples must be refused with SQLITE_NOTADB: plain text, and a real SQLite header
    // followed by filler bytes.
    const QByteArray samples[] = {
        QByteArray("just some notes, not a database\n"),
        QByteArray("SQLite format 3").append('\0').append(QByteArray(200, '\x5a')), // header, then garbage
    };
    for (const QByteArray &bytes : samples) {
        TempDir temp;
        const QString file = temp.filePath(AppDatabase::fileName);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        try {
            AppDatabase::onDisk(temp.path());
            // Reaching this line means onDisk returned instead of throwing.
            ADD_FAILURE() << "opened a non-database";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.resultCode(), SQLITE_NOTADB);
            EXPECT_FALSE(error.description().isEmpty());
        }
        // A refused file must keep its bytes, and no -wal file may appear beside it.
        EXPECT_EQ(contents(file), bytes);
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    }
}

TEST(AppDatabaseTest, AFileInThePlaceOfTheDataFolderIsAClearError)
{
    TempDir temp;
    const QString blocker = temp.filePath(QStringLiteral("Ferrow"));
    QFile out(blocker);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("keep me");
    out.close();
    // A regular file standing where the folder should be raises PrivateFolder::Failure and is not
    // replaced.
    EXPECT_THROW(AppDatabase::onDisk(blocker), PrivateFolder::Failure);
    EXPECT_EQ(contents(blocker), QByteArray("keep me"));
}

TEST(AppDatabaseTest, TheDefaultFolderIsFerrowInTheDataHomeAndMadePrivate)
{
    TempDir temp;
    // A null result means the variable was unset, and it is restored that way below.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.path()));
    const QString expected = temp.filePath(QStringLiteral("Ferrow"));
    ASSERT_TRUE(QDir().mkdir(expected));
    // The folder starts at 0755, so the check below shows that defaultDirectory tightens an
    // existing folder.
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);

    const QString folder = AppDatabase::defaultDirectory();
    EXPECT_EQ(folder, expected);
    EXPECT_EQ(modeOf(folder), 0700u);
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// Foreign keys are enforced at once in normal use; pinboards are referenced, not owned.
TEST(AppDatabaseTest, AClipInAnUnknownPinboardIsRefusedAndDeletingAPinboardDetachesItsClips)
{
    AppDatabase db = AppDatabase::inMemory();
    try {
        db.writer().write([](Connection &c) {
            insertClip(c, {.id = QStringLiteral("a"), .folderID = QStringLiteral("nowhere")});
        });
        FAIL() << "no foreign-key error";
    } catch (const DatabaseError &error) {
        // The refused insert leaves no row behind, as the count of 0 below confirms.
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    db.writer().write([](Connection &c) {
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM item")), 0);
        insertFolder(c, QStringLiteral("f"));
        insertClip(c, {.id = QStringLiteral("b"), .folderID = QStringLiteral("f")});
        // Deleting the folder keeps clip b and clears its folderID instead.
        c.execute(QStringLiteral("DELETE FROM folder"));
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM item WHERE id = 'b' AND folderID IS NULL")), 1);
    });
}

} // namespace
