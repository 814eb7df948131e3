#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// An OpenPGP signature checked by GPGME (which runs gpg) against the user's keyring, or against a
// keyring file the user names, never by code of our own.
struct SignatureVerdict
{
    enum class State {
        None, // no signature was looked at
        Good, // made by `fingerprint`, whose key is valid now
        Bad, // the signed bytes are not what was signed
        NoPublicKey, // made by `fingerprint` (a key ID or fingerprint), not in the keyring
        KeyExpired, // made by a key that has expired since, or a signature past its own end
        KeyRevoked, // made by a key its owner revoked
        Failed, // `error` says why it could not be checked
        Cancelled,
    };
    State state = State::None;
    QString signaturePath;
    QString fingerprint;
    QString userId; // the key's first user ID, when the keyring holds the key
    bool certified =
        false; // the keyring holds the key as valid: the user (or whom the user trusts) certified it
    QString keyringFile; // the keyring file the user named; empty: the user's own keyring
    QString error;
    QByteArray signedText; // a clearsigned file's signed text, as gpg read it
};

namespace OpenPgpCheck {

struct Options
{
    QString keyringFile; // empty: the user's own keyring (GNUPGHOME or ~/.gnupg)
    const std::atomic<bool> *cancel = nullptr;
    std::function<void(int64_t done, int64_t total)> progress; // bytes of the signed file read
    int64_t signedBytes = -1; // how much of the signed file is signed (a device's start); -1: all of it
};

// A detached signature in `signaturePath` over the file at `signedPath`.
SignatureVerdict verifyDetached(const QString &signedPath, const QString &signaturePath,
                                const Options &options);
// A clearsigned file: the signature and the text it signs in one.
SignatureVerdict verifyClearsigned(const QString &path, const Options &options);

} // namespace OpenPgpCheck
