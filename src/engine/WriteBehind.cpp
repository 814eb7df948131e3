#include "engine/WriteBehind.h"

#include <cerrno>
#include <fcntl.h>

// 32 MiB, measured on a virtio disk (a 1 GB image, best of five; a 4 GB one for the page cache):
// 8 and 16 MiB were no faster and wait for the disk two and four times as often; 64 and 128 MiB were no
// faster either but doubled and quadrupled what the page cache holds (128 and 216 MiB at the peak of a
// 4 GB write, against 61 MiB). Where the disk's own cache takes the data at once, the final flush still
// pays for the disk writing that cache out; this keeps the page cache out of that bill.
const int64_t WriteBehind::DefaultStep = int64_t(32) << 20;

namespace {
// Whole pages only: the page the writer is still filling is left for the next step.
constexpr int64_t Align = 1 << 16;
} // namespace

WriteBehind::WriteBehind(int fd, int64_t from, int64_t step)
    : m_fd(fd)
    , m_step(step > Align ? step : Align)
    , m_handed(from & ~(Align - 1))
    , m_settled(m_handed)
{ }

int WriteBehind::advance(int64_t reached)
{
    if (m_error || m_unsupported)
        return m_error;
    const int64_t end = reached & ~(Align - 1);
    if (end - m_handed < m_step)
        return 0;
    // The new step goes to the disk first, so that the disk has work while the older one is awaited.
    if (!call(m_handed, end, SYNC_FILE_RANGE_WRITE))
        return m_error;
    if (!call(m_settled, m_handed,
              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
        return m_error;
    m_settled = m_handed;
    m_handed = end;
    return 0;
}

bool WriteBehind::call(int64_t from, int64_t to, unsigned int flags)
{
    if (to <= from)
        return true;
    while (::sync_file_range(m_fd, off64_t(from), off64_t(to - from), flags) != 0) {
        if (errno == EINTR)
            continue;
        // Not a file the system writes back this way (a pipe, a device, an old kernel): nothing to
        // spread, and nothing lost.
        if (errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP) {
            m_unsupported = true;
            return false;
        }
        m_error = errno;
        return false;
    }
    return true;
}
