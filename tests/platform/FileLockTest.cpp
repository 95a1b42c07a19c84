/*
 * Checks that a FileLock excludes other holders both inside this process and across processes, and
 * that it ends with its owner. Refusal shows as an empty optional, while a path that cannot be
 * opened throws. InChild makes the cross-process attempts, with the child's exit code carrying the
 * answer back.
 */
#include "platform/FileLock.hpp"

#include <fstream>
#include <system_error>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Platform {
namespace {

// Runs fn in a child process and returns its exit code.
template <typename Fn>
int InChild(Fn fn)
{
    const pid_t child = ::fork();
    // Leaves with _exit so the child neither runs on into the rest of the test nor runs the exit
    // handlers it inherited.
    if (child == 0)
        ::_exit(fn());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileLockTest, HeldLockRefusesOtherHoldersUntilReleased)
{
    TestFixtures::TempDirectory dir;
    auto lock = FileLock::TryAcquire(dir.Path());
    ASSERT_TRUE(lock.has_value());
    // Another open in this process and another process are both refused.
    EXPECT_FALSE(FileLock::TryAcquire(dir.Path()).has_value());
    EXPECT_EQ(InChild([&] { return FileLock::TryAcquire(dir.Path()).has_value() ? 1 : 0; }), 0);

    FileLock moved = std::move(*lock);
    // Destroys the moved-from object, which must not release the lock that moved now holds.
    lock.reset();
    EXPECT_FALSE(FileLock::TryAcquire(dir.Path()).has_value()) << "moving keeps the lock";
    moved = std::move(moved); // self-move keeps it too
    EXPECT_FALSE(FileLock::TryAcquire(dir.Path()).has_value());
}

TEST(FileLockTest, ReleaseLetsTheNextHolderIn)
{
    TestFixtures::TempDirectory dir;
    const auto file = dir.Path() / "lock";
    std::ofstream(file) << "x";
    {
        auto lock = FileLock::TryAcquire(file);
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(InChild([&] { return FileLock::TryAcquire(file).has_value() ? 1 : 0; }), 0);
    }
    EXPECT_EQ(InChild([&] { return FileLock::TryAcquire(file).has_value() ? 1 : 0; }), 1);
    // The child that held the lock has exited, so its lock is gone and this process can take it.
    EXPECT_TRUE(FileLock::TryAcquire(file).has_value());
}

TEST(FileLockTest, MissingPathThrows)
{
    TestFixtures::TempDirectory dir;
    EXPECT_THROW(FileLock::TryAcquire(dir.Path() / "missing"), std::system_error);
}

} // namespace
} // namespace Kestrelmoor::Platform
