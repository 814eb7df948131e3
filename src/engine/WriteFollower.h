#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Write-back behind a writer that is not ours (libburn writing a virtual drive's file): a thread of
// its own follows the position the writer is known to have reached and hands the file to the disk
// behind it on a descriptor of its own (WriteBehind), so that the writer's flush at the end has little
// left. The writer is never held up: only this thread waits for the disk.
class WriteFollower final
{
public:
    // Follows `path` from byte `from` on, `step` bytes at a time (WriteBehind); a file that cannot be
    // opened is simply not followed.
    WriteFollower(const QByteArray &path, int64_t from, int64_t step = 0);
    ~WriteFollower();
    WriteFollower(const WriteFollower &) = delete;
    WriteFollower &operator=(const WriteFollower &) = delete;

    // The writer has written up to `reached`.
    void reached(int64_t reached);
    // Hands on what the last position told completes, then stops following; 0, or the errno value of a
    // write-back of the file that failed (the write then failed, whatever the writer's own flush says
    // afterwards).
    int finish();

private:
    void run();

    int m_fd = -1;
    int64_t m_from = 0;
    int64_t m_step = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int64_t m_reached = 0;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_thread;
};
