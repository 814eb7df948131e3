// The stick read-back's hashing: the same loop as the read-back (4 MiB reads, then the digest), over a
// file in the page cache, with Qt's SHA-256 as it was and with libcrypto's as it is; CPU seconds per GB.
#include "BenchCommand.h"
#include "engine/Hasher.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int64_t ChunkBytes = 4 * 1024 * 1024;

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reads the whole file as the read-back does and hands each chunk to `add`; CPU seconds per GB.
template<typename Add>
double readBack(const QString &path, Add add)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<char> buffer(static_cast<size_t>(ChunkBytes));
    int64_t total = 0;
    const double start = cpuSeconds();
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), size_t(ChunkBytes), total);
        if (got <= 0)
            break;
        add(buffer.data(), got);
        total += got;
    }
    const double used = cpuSeconds() - start;
    ::close(fd);
    return total > 0 ? used / (double(total) / 1e9) : -1;
}

int runReadBackHash(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: hashcpu FILE\n");
        return 1;
    }
    const QString path = args.at(0);
    // Once without a digest: the page cache warm, and the cost of the reads alone.
    const double reads = readBack(path, [](const char *, int64_t) {});
    QCryptographicHash qt(QCryptographicHash::Sha256);
    const double before =
        readBack(path, [&qt](const char *data, int64_t bytes) { qt.addData(QByteArrayView(data, bytes)); });
    qt.result();
    Hasher crypto(Hasher::Algorithm::Sha256);
    const double after =
        readBack(path, [&crypto](const char *data, int64_t bytes) { crypto.add(data, bytes); });
    crypto.result();
    if (reads < 0 || before < 0 || after < 0) {
        std::fprintf(stderr, "kestrane-bench: cannot read %s\n", qPrintable(path));
        return 1;
    }
    Bench::printFigure(QStringLiteral("read-back reads alone, CPU per GB"), reads, QStringLiteral("s"));
    Bench::printFigure(QStringLiteral("read-back with QCryptographicHash SHA-256 (before), CPU per GB"),
                       before, QStringLiteral("s"));
    Bench::printFigure(QStringLiteral("read-back with libcrypto SHA-256 (now), CPU per GB"), after,
                       QStringLiteral("s"));
    Bench::printFigure(QStringLiteral("now / before"), after / before, QString());
    return 0;
}

} // namespace

KESTRANE_BENCH_COMMAND(hashcpu, "hashcpu FILE", runReadBackHash);
