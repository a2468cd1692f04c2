/*
 * Tests SingleInstance, which guards one history folder with a lock file under a private runtime
 * folder. lockPathFor derives the path from the runtime folder and the history folder, and claim
 * reports Acquired, HeldElsewhere or Unavailable. While the lock is held elsewhere, holder names
 * the holding process. The tests cover a second claim in the same process, a lock held by a forked
 * child that is then killed, per-folder paths, refusal of a planted link, and the rule that a
 * runtime folder others can read is refused. ScopedEnv sets XDG_RUNTIME_DIR for a scope and then
 * restores it.
 */
#include "app/SingleInstance.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrow;
using Claim = SingleInstance::Claim;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // m_had is recorded separately because qgetenv gives an empty array both for an unset variable
    // and for one set to empty.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // Puts the old value back only if there was one; otherwise removes the variable.
    ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(SingleInstance, SecondClaimOnTheSameHistoryStepsAsideUntilTheFirstEnds)
{
    test::TempDir runtime;
    const QString path = SingleInstance::lockPathFor(runtime.path(), QStringLiteral("/home/u/.local/share/Ferrow"));
    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_EQ(first->claim(), Claim::Acquired);
    // 0x0077 covers the group and other bits of QFile::Permissions, so none may be set.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0) << "lock file is private";

    SingleInstance second(path);
    EXPECT_EQ(second.claim(), Claim::HeldElsewhere);
    // Both claims come from this process, so the holder is this process's own pid.
    EXPECT_EQ(second.holder(), qint64(::getpid())) << "the second copy can name the first";

    // Destroying the holder releases its lock, and the next claim succeeds.
    first.reset();
    EXPECT_EQ(second.claim(), Claim::Acquired);
}

TEST(SingleInstance, LockOfAKilledHolderIsRecovered)
{
    test::TempDir runtime;
    const QString path = SingleInstance::lockPathFor(runtime.path(), QStringLiteral("/data/Ferrow"));
    const QByteArray native = QFile::encodeName(path);
    // The pipe makes the parent wait until the child reports whether it took the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls after fork in a threaded process.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The same exclusive, non-blocking flock lock that a SingleInstance claim has to contend
        // with.
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
        // The child holds the lock until it is killed.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    // 'n' would mean the child never held the lock, and the test would prove nothing.
    ASSERT_EQ(ok, 'y');

    SingleInstance later(path);
    EXPECT_EQ(later.claim(), Claim::HeldElsewhere);
    ::kill(child, SIGKILL);
    // Reaping the child ensures it is gone; its flock lock ended with its descriptors.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(later.claim(), Claim::Acquired) << "the file stays behind, its lock does not";
}

TEST(SingleInstance, LockIsPerHistoryAndNeedsARuntimeFolder)
{
    test::TempDir runtime;
    const QString a = SingleInstance::lockPathFor(runtime.path(), QStringLiteral("/home/a/.local/share/Ferrow"));
    // A trailing slash on the history folder yields the same lock path.
    EXPECT_EQ(a, SingleInstance::lockPathFor(runtime.path(), QStringLiteral("/home/a/.local/share/Ferrow/")));
    EXPECT_NE(a, SingleInstance::lockPathFor(runtime.path(), QStringLiteral("/tmp/test/Ferrow")));
    EXPECT_TRUE(a.startsWith(runtime.path() + QLatin1Char('/')));

    // No runtime folder means no place for the lock, so claiming is Unavailable.
    SingleInstance nowhere(SingleInstance::lockPathFor({}, QStringLiteral("/data/Ferrow")));
    EXPECT_EQ(nowhere.claim(), Claim::Unavailable);

    // A link planted where the lock goes is not followed.
    test::TempDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    // The link is planted at the exact lock path; claiming must neither follow it nor create its
    // target.
    ASSERT_TRUE(QFile::link(target, a));
    EXPECT_EQ(SingleInstance(a).claim(), Claim::Unavailable);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(SingleInstance, RuntimeFolderMustBePrivate)
{
    test::TempDir runtime; // QTemporaryDir makes 0700 folders
    {
        ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // A private folder named in XDG_RUNTIME_DIR is taken as is; the scope ends before the mode
        // is widened.
        EXPECT_EQ(SingleInstance::runtimeDirectory(), runtime.path());
    }
    // Adds read and search for others to the existing mode.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::permissions(runtime.path()) | QFile::ReadOther | QFile::ExeOther));
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_NE(SingleInstance::runtimeDirectory(), runtime.path()) << "a folder others can read is no runtime folder";
}
