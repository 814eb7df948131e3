#pragma once

#include <cstdint>

// Hands a file to the disk while it is still being written, so that the flush at its end has little
// left and the page cache never holds more than a bounded window of it. Once the writer is a step
// further, the step just finished is handed to the disk (sync_file_range(2) WRITE) and the step before
// it is waited for, which both holds the writer back to the disk's pace and catches pages written into
// that step after it was handed over. The last bytes stay for the writer's own flush (fsync), which is
// still what makes the file durable: this only spreads the work over the write.
class WriteBehind final
{
public:
    // How far the writer gets ahead of the disk before it waits: see the definition.
    static const int64_t DefaultStep;

    // `fd`: the file being written, from `from` on; `step` bytes at a time.
    explicit WriteBehind(int fd, int64_t from = 0, int64_t step = DefaultStep);

    // The file is written up to `reached` (earlier or equal positions are ignored). 0, or the errno
    // value of a write-back that failed: the disk refused data the page cache held, which a later
    // fsync on this descriptor no longer reports, so the write has failed. Once failed, every later
    // call answers the same.
    int advance(int64_t reached);
    int error() const { return m_error; }

private:
    bool call(int64_t from, int64_t to, unsigned int flags);

    int m_fd;
    int64_t m_step;
    int64_t m_handed; // write-back started up to here
    int64_t m_settled; // written back up to here
    bool m_unsupported = false; // a file system without it: the writer's final flush does it all
    int m_error = 0;
};
