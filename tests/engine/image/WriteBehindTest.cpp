// Write-back behind a writer: the page cache holds a bounded window of the file being written, and a
// write-back that fails is the write's failure.
#include "engine/WriteBehind.h"
#include "engine/WriteFollower.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t MiB = int64_t(1) << 20;
constexpr int64_t Step = 4 * MiB;
constexpr int64_t FileBytes = 48 * MiB;

// cachestat(2) (Linux 6.5): how many of a range's pages are dirty or under write-back.
struct CacheRange
{
    uint64_t off;
    uint64_t len;
};
struct CacheState
{
    uint64_t cached;
    uint64_t dirty;
    uint64_t writeback;
    uint64_t evicted;
    uint64_t recentlyEvicted;
};
constexpr long CachestatCall = 451;

// Pages of [0, to) not yet on the disk (dirty, or also those being written when `writing`); -1 when
// the kernel cannot tell.
int64_t unwrittenPages(int fd, int64_t to, bool writing = true)
{
    if (to <= 0)
        return 0;
    CacheRange range {0, uint64_t(to)};
    CacheState state {};
    if (::syscall(CachestatCall, fd, &range, &state, 0) != 0)
        return -1;
    return int64_t(state.dirty + (writing ? state.writeback : 0));
}

class WriteBehindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = QFile::encodeName(m_dir.filePath(QStringLiteral("image.iso")));
        struct statfs fs
        {
        };
        ASSERT_EQ(::statfs(QFile::encodeName(m_dir.path()).constData(), &fs), 0);
        // A memory file system never writes its pages back: there is no window to see.
        if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)
            GTEST_SKIP() << "the temporary folder is in memory";
        const int probe = ::open(m_dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        const bool known = unwrittenPages(probe, 1) >= 0;
        ::close(probe);
        if (!known)
            GTEST_SKIP() << "this kernel cannot tell dirty pages (no cachestat)";
        m_chunk.assign(size_t(MiB), 'k');
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
    std::vector<char> m_chunk;
};

// Behind the writer, everything older than two steps is on the disk after every write: the writer is
// held to the disk's pace instead of filling the page cache.
TEST_F(WriteBehindTest, KeepsAtMostTwoStepsOfTheFileOffTheDisk)
{
    const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    WriteBehind behind(fd, 0, Step);
    for (int64_t written = 0; written < FileBytes;) {
        ASSERT_EQ(::write(fd, m_chunk.data(), m_chunk.size()), ssize_t(m_chunk.size()));
        written += MiB;
        ASSERT_EQ(behind.advance(written), 0);
        // A step, the step before it, and the megabyte each can overrun by.
        const int64_t settled = written - 2 * Step - 2 * MiB;
        EXPECT_EQ(unwrittenPages(fd, settled), 0) << "written " << written / MiB << " MiB";
    }
    EXPECT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// libburn writes a virtual drive's file itself: the follower hands it to the disk from its own
// descriptor, from where the track begins up to the last whole step it was told of, before it stops.
TEST_F(WriteBehindTest, FollowerHandsAnotherWritersFileToTheDisk)
{
    const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const int64_t trackStart = 6 * MiB;
    ASSERT_EQ(::ftruncate(fd, trackStart), 0);
    ASSERT_EQ(::fsync(fd), 0);
    {
        WriteFollower follower(m_path, trackStart, Step);
        for (int64_t at = trackStart; at < FileBytes; at += MiB) {
            ASSERT_EQ(::pwrite(fd, m_chunk.data(), m_chunk.size(), off_t(at)), ssize_t(m_chunk.size()));
            follower.reached(at + MiB);
        }
        EXPECT_EQ(follower.finish(), 0);
    }
    EXPECT_EQ(unwrittenPages(fd, FileBytes - Step - MiB, false), 0);
    ::close(fd);
}

// A write-back the system refuses is kept and answered by every later call, so that no writer can go
// on to a flush that no longer reports it and call the file written. A descriptor the system does not
// write back (a pipe) is no failure: its writer's own flush stands.
TEST(WriteBehind, AFailedWriteBackStaysTheAnswer)
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int closed = fd;
    ::close(fd);
    WriteBehind failing(closed, 0, Step);
    EXPECT_EQ(failing.advance(Step), EBADF);
    EXPECT_EQ(failing.advance(3 * Step), EBADF);
    EXPECT_EQ(failing.error(), EBADF);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    WriteBehind unsupported(pipe[1], 0, Step);
    EXPECT_EQ(unsupported.advance(Step), 0);
    EXPECT_EQ(unsupported.advance(3 * Step), 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

} // namespace
