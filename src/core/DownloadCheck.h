#pragma once

#include "core/OpenPgpCheck.h"
#include "engine/Hasher.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// A downloaded image checked against what its publisher put beside it: the checksum list that names
// it, and the OpenPGP signature over that list (or over the image itself). The window and
// kestrane-cli both run it; it runs on the calling thread and reads the whole image once.
struct DownloadCheckRequest
{
    QString imagePath;
    QString sumsPath; // named by the user; empty: looked for beside the image
    QString signaturePath; // named by the user; empty: looked for beside the sums file and the image
    QString keyringFile; // empty: the user's own keyring
    // Hashed in place of the image, over the image's length: a disc or stick the image was written to.
    QString devicePath;
};

struct DownloadCheckResult
{
    enum class Checksum {
        NoSums, // no checksum list was found
        NotListed, // lists were found, none names the image
        Matches,
        Mismatch,
        Failed, // `error` says why
        Cancelled,
    };
    enum class Verdict {
        Good, // the checksum matches, and no signature says otherwise
        Damaged, // a mismatch, a BAD signature or a revoked key
        NothingToCheck, // no list names the image and no signature covers it
        Failed,
        Cancelled,
    };

    Checksum checksum = Checksum::NoSums;
    QString sumsPath; // the list used (NotListed: the first one looked at)
    int sumsFilesLooked = 0;
    Hasher::Algorithm algorithm = Hasher::Algorithm::Sha256;
    QByteArray expected;
    QByteArray actual;
    QString hashedPath; // the image, or the device read back
    SignatureVerdict sumsSignature; // over the list; State::None when it has none
    SignatureVerdict imageSignature; // a detached signature over the image itself
    QString error;

    Verdict verdict() const;
    // The bytes checked equal what the publisher signed: a matching checksum in a list with a good
    // signature, or a good signature over the image itself.
    bool signedMatch() const;
};

namespace DownloadCheck {

// Lists larger than this are no checksum lists, and are not read into memory.
constexpr int64_t MaxSumsBytes = 16 << 20;

using Progress = std::function<void(int64_t done, int64_t total)>;
DownloadCheckResult run(const DownloadCheckRequest &request, const std::atomic<bool> &cancel,
                        const Progress &progress = {});

} // namespace DownloadCheck
