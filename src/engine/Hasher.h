#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Message digests through OpenSSL's libcrypto, which picks the processor's SHA instructions where it has
// them: several times faster than a portable implementation, so that hashing a stick or a 4 GB image is
// bound by the disk, not the CPU.
class Hasher final
{
public:
    enum class Algorithm { Sha1, Sha256, Sha512 };

    explicit Hasher(Algorithm algorithm);
    ~Hasher();
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void add(const char *data, int64_t bytes);
    // The digest of everything added; the hasher starts again afterwards.
    QByteArray result();

    // "SHA256" and so on, as checksum files name them.
    static QString nameOf(Algorithm algorithm);
    // The length in bytes of a digest.
    static int digestBytes(Algorithm algorithm);

    struct FileResult
    {
        QByteArray digest; // empty when not complete
        QString error; // why the file could not be read to its end; empty when cancelled or done
        bool cancelled = false;
    };
    using Progress = std::function<void(int64_t done, int64_t total)>;
    // Hashes the first `bytes` of the file or device at `path` (all of it when -1); a shorter file is an
    // error. `cancel` is looked at between reads; `progress` is called after each read.
    static FileResult hashFile(const QString &path, Algorithm algorithm, int64_t bytes,
                               const std::atomic<bool> &cancel, const Progress &progress = {});

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    Algorithm m_algorithm;
};
