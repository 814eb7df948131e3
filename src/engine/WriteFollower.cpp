/*
 * Follows another writer on a thread of its own: reached() raises the shared position under the
 * mutex and wakes run(), which hands each new position to a WriteBehind on this object's own
 * descriptor. finish() sets the stop flag, wakes the thread and joins it, then returns the first
 * write-back error.
 */
#include "engine/WriteFollower.h"

#include "engine/WriteBehind.h"

#include <fcntl.h>
#include <unistd.h>

WriteFollower::WriteFollower(const QByteArray &path, int64_t from, int64_t step)
    : m_fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    , m_from(from)
    , m_step(step > 0 ? step : WriteBehind::DefaultStep)
    , m_reached(from)
{
    // Without a descriptor no thread starts; finish() then only finds nothing joinable.
    if (m_fd >= 0)
        m_thread = std::thread([this] { run(); });
}

WriteFollower::~WriteFollower()
{
    // Joins the thread before the descriptor is closed.
    finish();
    if (m_fd >= 0)
        ::close(m_fd);
}

void WriteFollower::reached(int64_t reached)
{
    {
        std::lock_guard lock(m_mutex);
        // Positions that do not move forward are dropped.
        if (reached <= m_reached)
            return;
        m_reached = reached;
    }
    m_wake.notify_one();
}

int WriteFollower::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    return m_error;
}

void WriteFollower::run()
{
    WriteBehind behind(m_fd, m_from, m_step);
    int64_t done = m_from;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_reached > done; });
        if (m_reached <= done)
            return; // stopping, with nothing left to hand on
        done = m_reached;
        // Unlocked while waiting on the disk, so reached() never blocks on it.
        lock.unlock();
        const int error = behind.advance(done);
        lock.lock();
        // The thread ends at the first error; later positions are still stored but go nowhere.
        if (error) {
            m_error = error;
            return;
        }
    }
}
