/*
 * Tests PrivateFolder::ensure: it creates a missing path with owner-only access, narrows an
 * existing folder's mode to 0700, and throws Failure for a plain file or a folder owned by another
 * user, leaving that folder's mode as it was. modeOf turns Qt's permission flags back into a Unix
 * octal mode so that results compare as numbers.
 */
#include "store/PrivateFolder.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ferrow;
using ferrow::test::TempDir;

namespace {

// ORs the octal bit of each owner, group and other flag that is set; read, write and execute for
// the owner plus read and execute for group and other give 0755.
unsigned modeOf(const QString &path)
{
    const auto p = QFileInfo(path).permissions();
    unsigned mode = 0;
    const std::pair<QFileDevice::Permission, unsigned> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto &[permission, bit] : bits)
        mode |= p.testFlag(permission) ? bit : 0;
    return mode;
}

} // namespace

TEST(PrivateFolder, CreatesMissingFoldersAndNarrowsAnExistingOne)
{
    TempDir tmp;
    const QString fresh = tmp.filePath(u"a/b/Ferrow"_qs);
    PrivateFolder::ensure(fresh);
    EXPECT_EQ(modeOf(fresh), 0700u);

    const QString open = tmp.filePath(u"open"_qs);
    // Qt's permission flags give one hex digit to each of owner, user, group and other, so 0x7755
    // asks for rwx for the owner and r-x for the rest, which the next line reads back as 0755.
    ASSERT_TRUE(QDir().mkdir(open, QFileDevice::Permissions(0x7755)));
    // Starting from a wider mode shows that ensure narrows an existing folder and does not only
    // set the mode on creation.
    ASSERT_EQ(modeOf(open), 0755u);
    PrivateFolder::ensure(open);
    EXPECT_EQ(modeOf(open), 0700u);
}

TEST(PrivateFolder, RefusesAFileOrAnotherUsersFolder)
{
    TempDir tmp;
    QFile file(tmp.filePath(u"file"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(PrivateFolder::ensure(file.fileName()), PrivateFolder::Failure);

    // Changing a folder's owner to another user needs root, so the second half runs only as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    const QString foreign = tmp.filePath(u"foreign"_qs);
    ASSERT_TRUE(QDir().mkdir(foreign, QFileDevice::Permissions(0x7755)));
    // Gives the folder to uid and gid 65534, which differ from the running root user.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_THROW(PrivateFolder::ensure(foreign), PrivateFolder::Failure);
    // A refused folder keeps its mode.
    EXPECT_EQ(modeOf(foreign), 0755u);
}
