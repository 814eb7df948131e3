/*
 * Checks OpenPGP signatures through GPGME in two ways: a detached signature over a file, or a
 * clearsigned file whose signed text is kept. For a detached signature, the signed file is fed to
 * gpg in chunks through callbacks, so the caller gets progress and can cancel. Each check builds a
 * fresh context with prepare. When a keyring file is named, a KeyringHome gives gpg a temporary
 * home and imports that file into it; the home lives as long as the Prepared that holds it. After
 * gpgme_op_verify, verdictOf turns GPGME's list of signatures into one SignatureVerdict. Every
 * failing step returns a Failed verdict carrying a message instead of throwing.
 */
#include "core/OpenPgpCheck.h"

#include "base/SystemError.h"
#include "engine/FileDescriptor.h"
#include "engine/NativePath.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gpgme.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace OpenPgpCheck {

namespace {

// Deleter that lets std::unique_ptr release a GPGME context on every return path.
struct ContextFree
{
    void operator()(gpgme_ctx_t context) const { gpgme_release(context); }
};
// Deleter that lets std::unique_ptr release GPGME data buffers.
struct DataFree
{
    void operator()(gpgme_data_t data) const { gpgme_data_release(data); }
};
using Context = std::unique_ptr<gpgme_context, ContextFree>;
using Data = std::unique_ptr<gpgme_data, DataFree>;

// GPGME's error text, converted from the local 8-bit encoding.
QString errorText(gpgme_error_t error)
{
    return QString::fromLocal8Bit(gpgme_strerror(error));
}

// The signed file, read through a callback: the check counts what gpg has read and can be stopped.
struct SignedFile
{
    // Borrowed descriptor: verifyDetached's FileDescriptor owns and closes it.
    int fd = -1;
    // Bytes handed to gpg so far. It doubles as the position in the file, which is why seekSigned
    // overwrites it.
    int64_t done = 0;
    // Bytes gpg may read in all; reads stop here even when the file is longer.
    int64_t total = 0;
    const Options *options = nullptr;
};

// GPGME read callback. The cancel flag is checked before every read; a raised flag sets ECANCELED
// and returns -1, which GPGME sees as a read error. Each request is clamped to what is left: with
// total 1000, done 900 and a request of 4096, at most 100 bytes are read. Once done reaches total
// it returns 0, the end of the data. Interrupted reads are retried. Progress is reported only
// after bytes actually arrive.
ssize_t readSigned(void *handle, void *buffer, size_t size)
{
    auto *file = static_cast<SignedFile *>(handle);
    // A relaxed load suffices: only the flag itself is read, and no other data depends on it.
    if (file->options->cancel && file->options->cancel->load(std::memory_order_relaxed)) {
        errno = ECANCELED;
        return -1;
    }
    size = size_t(std::min<int64_t>(int64_t(size), file->total - file->done));
    if (size == 0)
        return 0;
    ssize_t got;
    do
        got = ::read(file->fd, buffer, size);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        file->done += got;
        if (file->options->progress)
            file->options->progress(file->done, file->total);
    }
    return got;
}

// Keeps done in step with the descriptor after gpg seeks, so the clamp in readSigned and the
// progress stay right. lseek returns the absolute offset even for SEEK_CUR.
off_t seekSigned(void *handle, off_t offset, int whence)
{
    auto *file = static_cast<SignedFile *>(handle);
    const off_t at = ::lseek(file->fd, offset, whence);
    if (at >= 0)
        file->done = at;
    return at;
}

// A keyring file the user named is looked at in a home of its own, so that nothing of the user's own
// keyring takes part and nothing is added to it.
class KeyringHome final
{
public:
    // Returns an empty string on success, else a message. The order matters: the home must exist
    // and be set as gpg's home before the import, so the keys land in it and not in the user's
    // keyring. The file is copied into memory (copy flag 1) before the import.
    QString prepare(gpgme_ctx_t context, const QString &keyringFile)
    {
        if (!m_dir.isValid())
            return QStringLiteral("Cannot make a temporary folder for the keyring: %1")
                .arg(m_dir.errorString());
        // Restricts the temporary home to its owner.
        QFile(m_dir.path())
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray home = QFile::encodeName(m_dir.path());
        if (const gpgme_error_t error =
                gpgme_ctx_set_engine_info(context, GPGME_PROTOCOL_OpenPGP, nullptr, home.constData()))
            return errorText(error);
        gpgme_data_t keys = nullptr;
        if (const gpgme_error_t error =
                gpgme_data_new_from_file(&keys, NativePath::encode(keyringFile).constData(), 1))
            return QStringLiteral("Cannot read the keyring %1: %2").arg(keyringFile, errorText(error));
        // Taken into ownership only once reading succeeded, so the buffer is released on every
        // later return.
        const Data owned(keys);
        if (const gpgme_error_t error = gpgme_op_import(context, keys))
            return QStringLiteral("Cannot read the keys of %1: %2").arg(keyringFile, errorText(error));
        const gpgme_import_result_t imported = gpgme_op_import_result(context);
        // considered is 0 when nothing in the file was recognised as a key, for instance a text
        // file given by mistake.
        if (!imported || imported->considered == 0)
            return QStringLiteral("%1 holds no OpenPGP keys").arg(keyringFile);
        return {};
    }
    // Runs before m_dir is destroyed, so an agent that did start is stopped while its socket and
    // home still exist.
    ~KeyringHome()
    {
        // gpg starts no agent to verify; should one have come all the same, it goes with its home.
        if (m_dir.isValid() && QFile::exists(m_dir.filePath(QStringLiteral("S.gpg-agent"))))
            QProcess::execute(
                QStringLiteral("gpgconf"),
                {QStringLiteral("--homedir"), m_dir.path(), QStringLiteral("--kill"), QStringLiteral("all")});
    }

private:
    // Removed with its contents when the KeyringHome is destroyed.
    QTemporaryDir m_dir;
};

// Usable only when error is empty. The context may be set even when error is not.
struct Prepared
{
    Context context;
    std::unique_ptr<KeyringHome> home;
    QString error;
};

// gpgme_check_version has to run once before other GPGME calls; std::call_once keeps that true
// when checks start on several threads.
Prepared prepare(const Options &options)
{
    static std::once_flag started;
    std::call_once(started, [] { gpgme_check_version(nullptr); });
    Prepared prepared;
    gpgme_ctx_t context = nullptr;
    if (const gpgme_error_t error = gpgme_new(&context)) {
        prepared.error = QStringLiteral("GPGME cannot start: %1").arg(errorText(error));
        return prepared;
    }
    // Owned right away, so the early returns below release it.
    prepared.context.reset(context);
    if (const gpgme_error_t error = gpgme_set_protocol(context, GPGME_PROTOCOL_OpenPGP)) {
        prepared.error = QStringLiteral("gpg cannot be used: %1").arg(errorText(error));
        return prepared;
    }
    if (!options.keyringFile.isEmpty()) {
        prepared.home = std::make_unique<KeyringHome>();
        prepared.error = prepared.home->prepare(context, options.keyringFile);
    }
    return prepared;
}

// Lower wins. With one Good and one Bad signature, Bad (0) beats Good (2). Failed, Cancelled and
// None share 5, so any recognised state beats them.
int rank(SignatureVerdict::State state)
{
    // Of several signatures the one that says most: a bad one first, so that none is overlooked.
    switch (state) {
    case SignatureVerdict::State::Bad:
        return 0;
    case SignatureVerdict::State::KeyRevoked:
        return 1;
    case SignatureVerdict::State::Good:
        return 2;
    case SignatureVerdict::State::KeyExpired:
        return 3;
    case SignatureVerdict::State::NoPublicKey:
        return 4;
    default:
        return 5;
    }
}

// Cancellation is tested first: a cancelled read makes gpgme_op_verify fail, and reporting that as
// a read error would mislead.
SignatureVerdict verdictOf(gpgme_ctx_t context, gpgme_error_t verifyError, const Options &options,
                           const QString &signaturePath)
{
    SignatureVerdict verdict;
    verdict.signaturePath = signaturePath;
    verdict.keyringFile = options.keyringFile;
    if (options.cancel && options.cancel->load()) {
        verdict.state = SignatureVerdict::State::Cancelled;
        return verdict;
    }
    const gpgme_verify_result_t result = gpgme_op_verify_result(context);
    // No signature list at all. A no-data error, or no error, means the file held no signature;
    // any other error is reported with its text.
    if (!result || !result->signatures) {
        verdict.state = SignatureVerdict::State::Failed;
        verdict.error = gpgme_err_code(verifyError) == GPG_ERR_NO_DATA || !verifyError
            ? QStringLiteral("%1 holds no OpenPGP signature").arg(signaturePath)
            : QStringLiteral("Cannot check %1: %2").arg(signaturePath, errorText(verifyError));
        return verdict;
    }
    bool first = true;
    for (gpgme_signature_t signature = result->signatures; signature; signature = signature->next) {
        // Starts from the shared fields (paths, keyring) set above.
        SignatureVerdict one = verdict;
        one.fingerprint = QString::fromLatin1(signature->fpr ? signature->fpr : "").toUpper();
        const gpgme_sigsum_t summary = signature->summary;
        switch (gpgme_err_code(signature->status)) {
        case GPG_ERR_NO_ERROR:
            // The status can be fine while the summary flags a revoked or expired key or
            // signature. Revoked is tested first and wins.
            one.state = (summary & GPGME_SIGSUM_KEY_REVOKED) ? SignatureVerdict::State::KeyRevoked
                : (summary & (GPGME_SIGSUM_KEY_EXPIRED | GPGME_SIGSUM_SIG_EXPIRED))
                ? SignatureVerdict::State::KeyExpired
                : SignatureVerdict::State::Good;
            break;
        case GPG_ERR_BAD_SIGNATURE:
            one.state = SignatureVerdict::State::Bad;
            break;
        case GPG_ERR_NO_PUBKEY:
            one.state = SignatureVerdict::State::NoPublicKey;
            break;
        case GPG_ERR_CERT_REVOKED:
            one.state = SignatureVerdict::State::KeyRevoked;
            break;
        case GPG_ERR_KEY_EXPIRED:
        case GPG_ERR_SIG_EXPIRED:
            one.state = SignatureVerdict::State::KeyExpired;
            break;
        default:
            one.state = SignatureVerdict::State::Failed;
            one.error =
                QStringLiteral("Cannot check %1: %2").arg(signaturePath, errorText(signature->status));
            break;
        }
        // Only a Good signature checked against the user's own keyring can be certified. With a
        // named keyring it stays false.
        one.certified = one.state == SignatureVerdict::State::Good && options.keyringFile.isEmpty() &&
            (signature->validity == GPGME_VALIDITY_FULL || signature->validity == GPGME_VALIDITY_ULTIMATE);
        // Looks up the key for its full fingerprint and first user ID. This is skipped for
        // NoPublicKey, whose key is not in the keyring; signature->fpr may then be only a key ID.
        if (one.state != SignatureVerdict::State::NoPublicKey && signature->fpr) {
            gpgme_key_t key = nullptr;
            // gpgme_get_key returns 0 on success; the key is unreferenced once read.
            if (!gpgme_get_key(context, signature->fpr, &key, 0) && key) {
                if (key->fpr)
                    one.fingerprint = QString::fromLatin1(key->fpr).toUpper();
                if (key->uids && key->uids->uid)
                    one.userId = QString::fromUtf8(key->uids->uid);
                gpgme_key_unref(key);
            }
        }
        // The first signature is always taken. Ties keep the earlier one, because only a strictly
        // lower rank replaces it.
        if (first || rank(one.state) < rank(verdict.state))
            verdict = one;
        first = false;
    }
    return verdict;
}

// Fingerprint and keyringFile stay empty in verdicts built here.
SignatureVerdict failed(const QString &signaturePath, const QString &error)
{
    SignatureVerdict verdict;
    verdict.state = SignatureVerdict::State::Failed;
    verdict.signaturePath = signaturePath;
    verdict.error = error;
    return verdict;
}

} // namespace

// Steps: prepare the context, read the signature file into memory, open the signed file, then let
// gpg pull it through readSigned. The SignedFile lives on this stack frame, which outlasts
// gpgme_op_verify.
SignatureVerdict verifyDetached(const QString &signedPath, const QString &signaturePath,
                                const Options &options)
{
    Prepared prepared = prepare(options);
    if (!prepared.error.isEmpty())
        return failed(signaturePath, prepared.error);
    gpgme_data_t signature = nullptr;
    if (const gpgme_error_t error =
            gpgme_data_new_from_file(&signature, NativePath::encode(signaturePath).constData(), 1))
        return failed(signaturePath,
                      QStringLiteral("Cannot read %1: %2").arg(signaturePath, errorText(error)));
    const Data ownedSignature(signature);
    // O_CLOEXEC keeps the descriptor out of the gpg process GPGME starts.
    const FileDescriptor fd(::open(NativePath::encode(signedPath).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return failed(signaturePath,
                      QStringLiteral("Cannot open %1: %2").arg(signedPath, SystemErrorText(errno)));
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // total is signedBytes when given, else the file's size from seeking to its end. The next line
    // seeks back to the start before gpg reads.
    SignedFile file {fd.get(), 0,
                     options.signedBytes >= 0 ? options.signedBytes : ::lseek(fd.get(), 0, SEEK_END),
                     &options};
    ::lseek(fd.get(), 0, SEEK_SET);
    // Read and seek only: nothing is written to this data, and no release callback is needed
    // because file is on the stack.
    gpgme_data_cbs callbacks {readSigned, nullptr, seekSigned, nullptr};
    gpgme_data_t signedData = nullptr;
    if (const gpgme_error_t error = gpgme_data_new_from_cbs(&signedData, &callbacks, &file))
        return failed(signaturePath, errorText(error));
    const Data ownedSigned(signedData);
    // A signed-text buffer and no plaintext buffer make this a detached check.
    const gpgme_error_t error = gpgme_op_verify(prepared.context.get(), signature, signedData, nullptr);
    return verdictOf(prepared.context.get(), error, options, signaturePath);
}

// The whole file is both signature and text. gpg writes the text it checked into plain, which ends
// up in signedText.
SignatureVerdict verifyClearsigned(const QString &path, const Options &options)
{
    Prepared prepared = prepare(options);
    if (!prepared.error.isEmpty())
        return failed(path, prepared.error);
    gpgme_data_t signature = nullptr;
    if (const gpgme_error_t error =
            gpgme_data_new_from_file(&signature, NativePath::encode(path).constData(), 1))
        return failed(path, QStringLiteral("Cannot read %1: %2").arg(path, errorText(error)));
    const Data ownedSignature(signature);
    gpgme_data_t plain = nullptr;
    if (const gpgme_error_t error = gpgme_data_new(&plain))
        return failed(path, errorText(error));
    // Not const: its ownership is given up below.
    Data ownedPlain(plain);
    const gpgme_error_t error = gpgme_op_verify(prepared.context.get(), signature, nullptr, plain);
    SignatureVerdict verdict = verdictOf(prepared.context.get(), error, options, path);
    size_t length = 0;
    // Ownership moves to GPGME's call, which frees the data object and hands back its memory;
    // release() keeps the unique_ptr from freeing it a second time. The text is kept even when the
    // verdict is Failed.
    char *text = gpgme_data_release_and_get_mem(ownedPlain.release(), &length);
    if (text) {
        verdict.signedText = QByteArray(text, qsizetype(length));
        gpgme_free(text);
    }
    return verdict;
}

} // namespace OpenPgpCheck
