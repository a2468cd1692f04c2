/*
 * Exercises BlobStore, a folder of owner-only files named by fresh upper-case UUIDs plus an
 * extension. It checks writing, reading, URLs, sizes and removal, and the refusal of any name or
 * extension that could reach outside the folder. It also checks garbage collection, which deletes
 * each top-level entry missing from a given reference set but spares files written and not yet
 * settled. Further cases cover a folder removed after construction, a file where the folder should
 * be, and where standard() puts its root.
 */
#include "store/BlobStore.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ferrow;
using ferrow::test::TempDir;

namespace {

// Permissions are masked with the owner bits plus groupAndOther and compared to the owner bits, so
// a missing owner bit or any group or other bit fails the check.
constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto groupAndOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test carries on after
// a failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList entries(const QString &folder)
{
    // Hidden entries and folders are included and sorted by name, so the results compare directly
    // with an expected QStringList.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(BlobStore, WritesPrivateFilesUnderNewUpperCaseNamesAndReadsThemBack)
{
    TempDir tmp;
    const BlobStore store(tmp.filePath(u"data/Blobs"_qs));
    EXPECT_EQ(QFileInfo(store.root()).permissions() & (ownerOnlyFolder | groupAndOther), ownerOnlyFolder);

    const QByteArray png("\x89PNG\r\n\x1a\n-bytes", 14);
    const QString first = store.write(png, u"png"_qs);
    const QString second = store.write(png, u"png"_qs);

    const QRegularExpression form(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"_qs);
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    // 36 is the UUID form the pattern above matches (8+4+4+4+12 hex digits and four hyphens), then
    // the dot and "png".
    EXPECT_EQ(first.size(), 36 + 1 + 3);
    EXPECT_NE(first, second);
    EXPECT_EQ(store.read(first), png);
    EXPECT_EQ(store.url(first), QUrl::fromLocalFile(store.root() + u'/' + first));
    EXPECT_EQ(QFileInfo(store.root() + u'/' + first).permissions() & (ownerOnlyFile | groupAndOther),
              ownerOnlyFile);
    // The two writes of the same 14 bytes made two files, so the total is 28.
    EXPECT_EQ(store.totalBytes(), 2 * png.size());

    store.remove(first);
    store.remove(first); // already gone: nothing happens
    EXPECT_THROW(store.read(first), BlobStore::Failure);
    EXPECT_EQ(entries(store.root()), QStringList{second});
}

TEST(BlobStore, RefusesNamesThatCouldLeaveItsFolder)
{
    TempDir tmp;
    const BlobStore store(tmp.filePath(u"Blobs"_qs));
    writeFile(tmp.filePath(u"outside.png"_qs), "keep");
    writeFile(tmp.filePath(u"Blobs/inside.png"_qs), "keep");

    // Each name must give an invalid URL, a Failure on read, and a remove that touches neither
    // planted file. The set covers the empty name, dot names, a parent escape, a subfolder, an
    // absolute path, a double dot and a trailing NUL.
    const QString refused[] = {u""_qs,           u"."_qs,         u".."_qs,
                               u"../outside.png"_qs, u"sub/x.png"_qs, tmp.filePath(u"outside.png"_qs),
                               u"a..png"_qs,     u"inside.png\0"_qs};
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(store.url(name).isValid());
        EXPECT_THROW(store.read(name), BlobStore::Failure);
        store.remove(name);
    }
    EXPECT_TRUE(QFile::exists(tmp.filePath(u"outside.png"_qs)));
    EXPECT_TRUE(QFile::exists(tmp.filePath(u"Blobs/inside.png"_qs)));

    // An extension holding a separator is refused at write, and the two listings below show no
    // file appeared inside or beside the folder.
    for (const QString &extension : {u"/../../x"_qs, u"./x"_qs, u"png/x"_qs})
        EXPECT_THROW(store.write("bytes", extension), BlobStore::Failure) << extension.toStdString();
    EXPECT_EQ(entries(store.root()), QStringList{u"inside.png"_qs});
    EXPECT_EQ(entries(tmp.path()), (QStringList{u"Blobs"_qs, u"outside.png"_qs}));
}

TEST(BlobStore, CollectGarbageDeletesEveryUnreferencedEntry)
{
    TempDir tmp;
    const BlobStore store(tmp.filePath(u"Blobs"_qs));
    const QString kept = store.write("kept", u"png"_qs);
    const QString dropped = store.write("dropped", u"rtf"_qs);
    writeFile(store.root() + u"/.hidden"_qs, "x");
    QDir(store.root()).mkdir(u"stray"_qs);
    writeFile(store.root() + u"/stray/inner"_qs, "x");

    const QSet<QString> everything{kept, dropped, u".hidden"_qs, u"stray"_qs};
    // With every entry referenced, nothing is deleted, not even the hidden file or the subfolder.
    EXPECT_EQ(store.collectGarbage(everything), 0);
    EXPECT_EQ(entries(store.root()).size(), 4);

    // Names compare exactly: a lower-cased reference does not keep the file.
    EXPECT_EQ(store.collectGarbage({kept, dropped.toLower()}), 3);
    // The count of 3 is dropped, .hidden and stray; the folder goes with its inner file yet counts
    // once.
    EXPECT_EQ(entries(store.root()), QStringList{kept});

    EXPECT_EQ(store.collectGarbage({}), 1);
    EXPECT_TRUE(entries(store.root()).isEmpty());
}

// A capture writes its file, then stores the row naming it: a sweep in between must not
// take the file, in whichever copy of the store either runs.
TEST(BlobStore, CollectGarbageKeepsFilesWhoseRowIsNotStoredYet)
{
    TempDir tmp;
    const BlobStore capture(tmp.filePath(u"Blobs"_qs));
    // The sweep runs in a copy, and the test requires it to still see the capture's unsettled
    // file.
    const BlobStore sweeper = capture;
    const QString pending = capture.writeUnsettled("pending", u"png"_qs);
    EXPECT_EQ(sweeper.collectGarbage({}), 0);
    EXPECT_EQ(entries(capture.root()), QStringList{pending});

    // A file written while the rows are read was not listed: it stays too.
    QString writtenMeanwhile;
    // The callback stands in for reading the rows; a file written during it was not listed, so the
    // sweep must spare it.
    EXPECT_EQ(sweeper.collectGarbageReading([&] {
        writtenMeanwhile = capture.writeUnsettled("meanwhile", u"rtf"_qs);
        capture.settle(writtenMeanwhile);
        return QSet<QString>{writtenMeanwhile};
    }),
              0);
    EXPECT_EQ(entries(capture.root()).size(), 2);

    // Once settled, the pending file is no longer protected, and it is absent from the set, hence
    // one deletion.
    capture.settle(pending);
    EXPECT_EQ(sweeper.collectGarbage({writtenMeanwhile}), 1);
    EXPECT_EQ(entries(capture.root()), QStringList{writtenMeanwhile});
}

TEST(BlobStore, MissingFolderCountsAsEmptyAndWritesFail)
{
    TempDir tmp;
    const BlobStore store(tmp.filePath(u"Blobs"_qs));
    EXPECT_EQ(store.totalBytes(), 0);

    // Removed after construction: sizes and sweeps treat the folder as empty, and write throws
    // rather than recreating it.
    ASSERT_TRUE(QDir(store.root()).removeRecursively());
    EXPECT_EQ(store.totalBytes(), 0);
    EXPECT_EQ(store.collectGarbage({}), 0);
    EXPECT_THROW(store.write("bytes", u"png"_qs), BlobStore::Failure);
    EXPECT_FALSE(QFileInfo::exists(store.root()));
}

TEST(BlobStore, RefusesAFileWhereItsFolderShouldBe)
{
    TempDir tmp;
    writeFile(tmp.filePath(u"Blobs"_qs), "not a folder");
    EXPECT_THROW(BlobStore(tmp.filePath(u"Blobs"_qs)), BlobStore::Failure);
}

TEST(BlobStore, StandardStoreLivesInThePrivateDataFolder)
{
    TempDir tmp;
    // standard() is read while XDG_DATA_HOME points into the temporary folder, and the variable is
    // put back before any check runs.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
    const QString root = BlobStore::standard().root();
    qputenv("XDG_DATA_HOME", previous);

    // The root is XDG_DATA_HOME/Ferrow/Blobs, and the loop below requires both created folders to
    // be owner-only.
    EXPECT_EQ(root, tmp.path() + u"/Ferrow/Blobs"_qs);
    for (const QString &folder : {QString(tmp.path() + u"/Ferrow"_qs), root})
        EXPECT_EQ(QFileInfo(folder).permissions() & (ownerOnlyFolder | groupAndOther), ownerOnlyFolder)
            << folder.toStdString();
}
