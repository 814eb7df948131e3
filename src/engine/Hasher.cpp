/*
 * Computes SHA digests with libcrypto, either over data fed in pieces or over the start of a file.
 * A Hasher owns an EVP context through Context; add feeds it, and result ends the digest and
 * starts the context anew, so one Hasher can hash several inputs in turn. hashFile opens the file,
 * reads it in chunks of up to 1 MiB, checks for cancellation before each read and reports progress
 * after it, and returns a digest, an error text or a cancellation. Any libcrypto failure ends the
 * process.
 */
#include "engine/Hasher.h"

#include "base/SystemError.h"
#include "engine/FileDescriptor.h"
#include "engine/NativePath.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

struct Hasher::Context
{
    EVP_MD_CTX *md = nullptr;
    ~Context() { EVP_MD_CTX_free(md); }
};

namespace {

const EVP_MD *digestOf(Hasher::Algorithm algorithm)
{
    switch (algorithm) {
    case Hasher::Algorithm::Sha1:
        return EVP_sha1();
    case Hasher::Algorithm::Sha256:
        return EVP_sha256();
    case Hasher::Algorithm::Sha512:
        return EVP_sha512();
    }
    // A value outside the enum falls back to SHA-256 rather than leaving the context without a
    // digest.
    return EVP_sha256();
}

// Large enough that a read costs little beside its hashing, small enough to stay in the cache.
constexpr int64_t ReadBytes = 1 << 20;

} // namespace

Hasher::Hasher(Algorithm algorithm)
    : m_context(std::make_unique<Context>())
    , m_algorithm(algorithm)
{
    m_context->md = EVP_MD_CTX_new();
    if (!m_context->md || EVP_DigestInit_ex(m_context->md, digestOf(algorithm), nullptr) != 1)
        qFatal("libcrypto cannot start a %s digest", qPrintable(nameOf(algorithm)));
}

Hasher::~Hasher() = default;

void Hasher::add(const char *data, int64_t bytes)
{
    if (EVP_DigestUpdate(m_context->md, data, size_t(bytes)) != 1)
        qFatal("libcrypto refused a digest update");
}

QByteArray Hasher::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Restarting right after finishing keeps the Hasher usable; a result taken with nothing added
    // since gives the digest of empty input.
    if (EVP_DigestFinal_ex(m_context->md, digest, &length) != 1 ||
        EVP_DigestInit_ex(m_context->md, digestOf(m_algorithm), nullptr) != 1)
        qFatal("libcrypto refused to end a digest");
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QString Hasher::nameOf(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Sha1:
        return QStringLiteral("SHA1");
    case Algorithm::Sha256:
        return QStringLiteral("SHA256");
    case Algorithm::Sha512:
        return QStringLiteral("SHA512");
    }
    return {};
}

int Hasher::digestBytes(Algorithm algorithm)
{
    return EVP_MD_get_size(digestOf(algorithm));
}

Hasher::FileResult Hasher::hashFile(const QString &path, Algorithm algorithm, int64_t bytes,
                                    const std::atomic<bool> &cancel, const Progress &progress)
{
    FileResult result;
    const FileDescriptor file(::open(NativePath::encode(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        result.error = QStringLiteral("Cannot open %1: %2").arg(path, SystemErrorText(errno));
        return result;
    }
    // A negative count means the whole file: its length comes from seeking to the end, and the
    // seek back is needed because the reads go on from the current offset.
    if (bytes < 0) {
        const off_t end = ::lseek(file.get(), 0, SEEK_END);
        if (end < 0 || ::lseek(file.get(), 0, SEEK_SET) < 0) {
            result.error =
                QStringLiteral("Cannot learn the size of %1: %2").arg(path, SystemErrorText(errno));
            return result;
        }
        bytes = end;
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Hasher hasher(algorithm);
    std::vector<char> buffer(static_cast<size_t>(ReadBytes));
    for (int64_t done = 0; done < bytes;) {
        if (cancel.load(std::memory_order_relaxed)) {
            // A cancelled result has an empty digest and no error.
            result.cancelled = true;
            return result;
        }
        // A file of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB, or in more reads when a read
        // returns less, since done only grows by what came.
        const ssize_t got = ::read(file.get(), buffer.data(), size_t(std::min(ReadBytes, bytes - done)));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of zero before the count is reached means the file is shorter than asked, so no
        // digest is given.
        if (got <= 0) {
            result.error = got < 0 ? QStringLiteral("Reading %1 failed at byte %2: %3")
                                         .arg(path)
                                         .arg(done)
                                         .arg(SystemErrorText(errno))
                                   : QStringLiteral("%1 ends at byte %2, before the %3 bytes to check")
                                         .arg(path)
                                         .arg(done)
                                         .arg(bytes);
            return result;
        }
        hasher.add(buffer.data(), got);
        done += got;
        if (progress)
            progress(done, bytes);
    }
    result.digest = hasher.result();
    return result;
}
