#include "engine/image/ChecksumCopy.h"

#include "engine/WriteBehind.h"
#include "engine/image/SourceFileStream.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr int64_t Block = 2048;
constexpr int64_t BufferBytes = 4 << 20;
constexpr int Buffers = 3; // one being filled, one being hashed for the session, one spare
constexpr int Md5Bytes = 16;

using Md5 = std::array<char, Md5Bytes>;

class Md5Context final
{
public:
    Md5Context() { iso_md5_start(&m_context); }
    ~Md5Context()
    {
        if (m_context) {
            char ignored[Md5Bytes];
            iso_md5_end(&m_context, ignored);
        }
    }
    Md5Context(const Md5Context &) = delete;
    Md5Context &operator=(const Md5Context &) = delete;
    void add(const char *data, int64_t bytes)
    {
        while (bytes > 0) {
            const int step = int(std::min<int64_t>(bytes, 1 << 30));
            iso_md5_compute(m_context, const_cast<char *>(data), step);
            data += step;
            bytes -= step;
        }
    }
    Md5 end()
    {
        Md5 sum {};
        iso_md5_end(&m_context, sum.data());
        return sum;
    }
    // The checksum so far; the context goes on.
    Md5 snapshot() const
    {
        void *clone = nullptr;
        Md5 sum {};
        if (iso_md5_clone(m_context, &clone) == 1)
            iso_md5_end(&clone, sum.data());
        return sum;
    }

private:
    void *m_context = nullptr;
};

Md5 md5Of(const char *data, int64_t bytes)
{
    Md5Context context;
    context.add(data, bytes);
    return context.end();
}

QByteArray hex(const Md5 &sum)
{
    return QByteArray(sum.data(), Md5Bytes).toHex();
}

bool readFully(int fd, char *buffer, int64_t bytes, int64_t offset, int &error)
{
    for (int64_t got = 0; got < bytes;) {
        const ssize_t n = ::pread(fd, buffer + got, size_t(bytes - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            return false;
        }
        got += n;
    }
    return true;
}

bool writeFully(int fd, const char *data, int64_t bytes, int64_t offset, int &error)
{
    for (int64_t put = 0; put < bytes;) {
        const ssize_t n = ::pwrite(fd, data + put, size_t(bytes - put), off_t(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        put += n;
    }
    return true;
}

// The session's MD5, taken on a thread of its own over the buffers in the order they are handed over;
// the same thread then writes each buffer into the image, so that the writer's thread only reads the
// files and takes their MD5s.
class SessionHasher final
{
public:
    SessionHasher(int target, WriteBehind &behind)
        : m_target(target)
        , m_behind(behind)
        , m_thread([this] { run(); })
    { }
    ~SessionHasher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    SessionHasher(const SessionHasher &) = delete;
    SessionHasher &operator=(const SessionHasher &) = delete;

    // `writeAt` -1: the bytes are in the image already.
    void add(const char *data, int64_t bytes, int64_t writeAt = -1)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({data, bytes, writeAt});
        }
        m_wake.notify_all();
    }
    // The errno of the first write into the image that failed; 0 while none has.
    int writeError() const { return m_writeError.load(); }
    // Waits until nothing handed over is still being read.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }
    // Waits until the memory at `data` is no longer read.
    void release(const char *data)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this, data] {
            if (m_busy && m_current == data)
                return false;
            return std::none_of(m_queue.begin(), m_queue.end(),
                                [data](const Work &w) { return w.data == data; });
        });
    }
    // Only after drain().
    Md5Context &context() { return m_context; }

private:
    struct Work
    {
        const char *data;
        int64_t bytes;
        int64_t writeAt;
    };
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const Work work = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
            m_current = work.data;
            lock.unlock();
            m_context.add(work.data, work.bytes);
            int error = 0;
            // The buffers are written in the image's order: how far it is written is known here.
            if (work.writeAt >= 0 && m_writeError.load() == 0 &&
                (!writeFully(m_target, work.data, work.bytes, work.writeAt, error) ||
                 (error = m_behind.advance(work.writeAt + work.bytes)) != 0))
                m_writeError = error;
            lock.lock();
            m_busy = false;
            m_current = nullptr;
            m_idle.notify_all();
        }
    }

    Md5Context m_context;
    int m_target;
    WriteBehind &m_behind; // only this thread touches it while it runs
    std::atomic<int> m_writeError {0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Work> m_queue;
    bool m_busy = false;
    const char *m_current = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};

// The buffers in turn: each is taken again once the session's thread has let go of it.
class BufferRing final
{
public:
    BufferRing()
    {
        for (int i = 0; i < Buffers; ++i)
            m_buffers.emplace_back(new char[BufferBytes]);
    }
    char *take(SessionHasher &session)
    {
        char *buffer = m_buffers[size_t(m_next)].get();
        session.release(buffer);
        m_next = (m_next + 1) % Buffers;
        return buffer;
    }

private:
    std::vector<std::unique_ptr<char[]>> m_buffers;
    int m_next = 0;
};

// The files' data in the image's order, read into the buffers, each file's MD5 taken on the way.
class FileFeed final
{
public:
    FileFeed(const std::vector<ImageLayout::Piece> &pieces, std::vector<Md5> &sums)
        : m_pieces(pieces)
        , m_sums(sums)
    { }
    ~FileFeed() { closeSource(); }
    FileFeed(const FileFeed &) = delete;
    FileFeed &operator=(const FileFeed &) = delete;

    // Fills `buffer` with the image's bytes [cursor, end): the files' data, zeros between and after
    // them. False when a file cannot be read or did not end at its size (its stream has said so).
    bool fill(char *buffer, int64_t cursor, int64_t end)
    {
        int64_t filled = cursor; // up to here the buffer holds the image's bytes
        while (m_index < m_pieces.size() && m_pieces[m_index].imageOffset < end) {
            const ImageLayout::Piece &piece = m_pieces[m_index];
            const int64_t partStart = std::max(piece.imageOffset, cursor);
            const int64_t partEnd = std::min(piece.imageOffset + piece.length, end);
            std::memset(buffer + (filled - cursor), 0, size_t(partStart - filled)); // padding between files
            if (!m_file) {
                m_source = SourceFileStream::openSource(piece.stream);
                if (m_source < 0)
                    return false;
                m_file = std::make_unique<Md5Context>();
            }
            char *at = buffer + (partStart - cursor);
            int error = 0;
            if (!readFully(m_source, at, partEnd - partStart,
                           piece.sourceOffset + (partStart - piece.imageOffset), error)) {
                SourceFileStream::reportReadFailure(piece.stream, error);
                closeSource();
                return false;
            }
            m_file->add(at, partEnd - partStart);
            filled = partEnd;
            if (partEnd < piece.imageOffset + piece.length)
                break; // the file goes on in the next buffer
            m_sums[size_t(piece.checksumIndex)] = m_file->end();
            m_file.reset();
            const bool whole = SourceFileStream::endedAtItsSize(piece.stream, m_source);
            closeSource();
            if (!whole)
                return false;
            ++m_index;
        }
        std::memset(buffer + (filled - cursor), 0, size_t(end - filled));
        return true;
    }

private:
    void closeSource()
    {
        if (m_source >= 0)
            ::close(m_source);
        m_source = -1;
    }

    const std::vector<ImageLayout::Piece> &m_pieces;
    std::vector<Md5> &m_sums;
    size_t m_index = 0; // the piece being read
    int m_source = -1;
    std::unique_ptr<Md5Context> m_file;
};

// What libisofs wrote first, read back from the image for the session's checksum: 0, or the errno.
int hashWritten(int target, int64_t from, BufferRing &buffers, SessionHasher &session)
{
    for (int64_t at = 0; at < from;) {
        char *buffer = buffers.take(session);
        const int64_t bytes = std::min(BufferBytes, from - at);
        int error = 0;
        if (!readFully(target, buffer, bytes, at, error))
            return error ? error : EIO;
        session.add(buffer, bytes);
        at += bytes;
    }
    return 0;
}

// The checksum array: entry 0 the session up to the array, then the files, the last entry the array
// before it.
QByteArray checksumArray(std::vector<Md5> &sums, const Md5 &session, const std::vector<int64_t> &emptyFiles,
                         const std::vector<ImageLayout::ChecksumAlias> &aliases,
                         const ImageLayout::ChecksumArea &area)
{
    sums[0] = session;
    const Md5 nothing = md5Of(nullptr, 0);
    for (const int64_t empty : emptyFiles)
        sums[size_t(empty)] = nothing;
    for (const ImageLayout::ChecksumAlias &alias : aliases)
        sums[size_t(alias.index)] = sums[size_t(alias.sameAs)];
    QByteArray array(int(area.arrayBytes()), '\0');
    for (size_t i = 0; i + 1 < sums.size(); ++i)
        std::memcpy(array.data() + i * Md5Bytes, sums[i].data(), Md5Bytes);
    const Md5 ofArray = md5Of(array.constData(), int64_t(sums.size() - 1) * Md5Bytes);
    std::memcpy(array.data() + (sums.size() - 1) * Md5Bytes, ofArray.data(), Md5Bytes);
    return array;
}

// The session tag's block: one line with the checksum of everything before it and the line's own.
QByteArray sessionTag(int64_t tagBlock, const Md5 &session)
{
    QByteArray tag = QByteArrayLiteral("libisofs_checksum_tag_v1 pos=") + QByteArray::number(tagBlock) +
        " range_start=0 range_size=" + QByteArray::number(tagBlock) + " md5=" + hex(session);
    tag += " self=" + hex(md5Of(tag.constData(), tag.size())) + '\n';
    tag.append(QByteArray(int(Block - tag.size()), '\0'));
    return tag;
}

} // namespace

DirectCopy::Outcome ChecksumCopy::copy(const std::vector<ImageLayout::Piece> &pieces,
                                       const std::vector<ImageLayout::ChecksumAlias> &aliases,
                                       const std::vector<int64_t> &emptyFiles,
                                       const ImageLayout::ChecksumArea &area, int target, int64_t from,
                                       WriteBehind &behind, WriteControl &control,
                                       const std::function<void(int64_t)> &reached)
{
    DirectCopy::Outcome outcome;
    BufferRing buffers;
    std::vector<Md5> sums(size_t(area.count));
    SessionHasher session(target, behind);
    if ((outcome.targetError = hashWritten(target, from, buffers, session)) != 0)
        return outcome;

    FileFeed files(pieces, sums);
    for (int64_t cursor = from; cursor < area.start;) {
        if (control.cancel.load(std::memory_order_relaxed)) {
            outcome.cancelled = true;
            return outcome;
        }
        char *buffer = buffers.take(session);
        const int64_t end = std::min(cursor + BufferBytes, area.start);
        if (!files.fill(buffer, cursor, end))
            return outcome;
        session.add(buffer, end - cursor, cursor);
        if (session.writeError()) {
            outcome.targetError = session.writeError();
            return outcome;
        }
        cursor = end;
        reached(cursor);
    }

    session.drain();
    if (session.writeError()) {
        outcome.targetError = session.writeError();
        return outcome;
    }
    Md5Context &sessionSum = session.context();
    const QByteArray array = checksumArray(sums, sessionSum.snapshot(), emptyFiles, aliases, area);
    sessionSum.add(array.constData(), array.size());
    int error = 0;
    if (!writeFully(target, array.constData(), array.size(), area.start, error)) {
        outcome.targetError = error;
        return outcome;
    }
    const int64_t tagBlock = (area.start + area.arrayBytes()) / Block;
    const QByteArray tag = sessionTag(tagBlock, sessionSum.end());
    if (!writeFully(target, tag.constData(), Block, tagBlock * Block, error)) {
        outcome.targetError = error;
        return outcome;
    }
    reached(tagBlock * Block + Block);
    outcome.ok = true;
    return outcome;
}
