/*
 * Builds a throwaway set of gpg home directories under one temporary root and generates one
 * signing key per role, so tests can check signatures from trusted, unknown, expired and revoked
 * signers. The constructor makes the homes and points GNUPGHOME at the user home. It then creates
 * the keys, imports the publisher, expired and revoked public keys and the revocation into the
 * user keyring, and writes the stranger's public key to a file. Every gpg run goes through gpg(),
 * which keeps only the first failure in m_error, so ready() tells whether setup went through.
 * Signing runs in the signer's own home, and the destructor stops each home's agents and restores
 * GNUPGHOME.
 */
#include "PgpWorld.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Signing with the expired key happens while it was still valid.
const QString ExpiredKeyMade = QStringLiteral("20200101T000000");
// The one-year lifetime that the constructor passes to makeKey for this key is what makes it run
// out after this signing time.
const QString ExpiredKeySigns = QStringLiteral("20200601T000000");
// Each key signs in a home of its own but the user's; there the revoked key is not yet revoked.
const char *const Homes[] = {"user", "publisher", "stranger", "old", "revoker"};

} // namespace

// Both tools are needed: gpg makes and uses the keys, and gpgconf stops the agents in the
// destructor.
bool PgpWorld::gpgAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gpg")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("gpgconf")).isEmpty();
}

PgpWorld::PgpWorld()
{
    // Whether the variable was set is kept apart from its value, so the destructor can tell a
    // set-but-empty GNUPGHOME from an unset one and restore the right one.
    m_hadHome = qEnvironmentVariableIsSet("GNUPGHOME");
    m_oldHome = qgetenv("GNUPGHOME");
    for (const char *home : Homes) {
        QDir(m_root.path()).mkdir(QLatin1String(home));
        // Each home is restricted to its owner, as gpg expects of a home directory.
        QFile::setPermissions(m_root.filePath(QLatin1String(home)),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // This is set before any key exists, so any gpg started without --homedir, such as one run by
    // the code under test, uses the user keyring. The gpg() helper always names its home
    // explicitly.
    qputenv("GNUPGHOME", QFile::encodeName(userHome()));
    m_own = makeKey(userHome(), QStringLiteral("Own Key <own@example.org>"));
    m_publisher = makeKey(homeOf(Key::Publisher), QStringLiteral("Image Publisher <cd@example.org>"));
    m_stranger = makeKey(homeOf(Key::Stranger), QStringLiteral("Stranger <stranger@example.org>"));
    // The extra options go in front of --quick-gen-key, so the expired key is created at the faked
    // time with a one-year lifetime.
    m_expired = makeKey(homeOf(Key::Expired), QStringLiteral("Old Signer <old@example.org>"),
                        {QStringLiteral("--faked-system-time"), ExpiredKeyMade}, QStringLiteral("1y"));
    m_revoked = makeKey(homeOf(Key::Revoked), QStringLiteral("Revoked Signer <revoked@example.org>"));
    // If any key failed, its fingerprint may be empty, so the imports below are skipped and the
    // first error is kept.
    if (!ready())
        return;
    // Each public key is exported from its own home and piped into the user keyring. Own is
    // already there, and Stranger is left out on purpose.
    for (Key key : {Key::Publisher, Key::Expired, Key::Revoked})
        gpg(userHome(), {QStringLiteral("--import")},
            gpg(homeOf(key), {QStringLiteral("--export"), fingerprint(key)}));
    // gpg keeps a revocation made with each key; the colon in front of its armour keeps it from being
    // imported by accident.
    QFile revocation(homeOf(Key::Revoked) + QStringLiteral("/openpgp-revocs.d/") + m_revoked +
                     QStringLiteral(".rev"));
    // gpg names the stored revocation after the key's fingerprint, which is why m_revoked is used
    // in the path.
    if (!revocation.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no revocation certificate for the revoked key");
        return;
    }
    // The revocation goes only into the user keyring. The revoker home keeps the key unrevoked, so
    // it can still sign.
    gpg(userHome(), {QStringLiteral("--import")}, revocation.readAll().replace(":-----BEGIN", "-----BEGIN"));
    // The stranger's armoured public key becomes a keyring file that tests can name, outside the
    // user keyring.
    m_strangerKeyring = m_root.filePath(QStringLiteral("stranger.asc"));
    QFile keyring(m_strangerKeyring);
    if (keyring.open(QIODevice::WriteOnly))
        keyring.write(
            gpg(homeOf(Key::Stranger), {QStringLiteral("--armor"), QStringLiteral("--export"), m_stranger}));
}

PgpWorld::~PgpWorld()
{
    // Every home gets its agents stopped, including any the code under test started through
    // GNUPGHOME, so no gpg process outlives the temporary root.
    for (const char *home : Homes)
        QProcess::execute(QStringLiteral("gpgconf"),
                          {QStringLiteral("--homedir"), m_root.filePath(QLatin1String(home)),
                           QStringLiteral("--kill"), QStringLiteral("all")});
    if (m_hadHome)
        qputenv("GNUPGHOME", m_oldHome);
    else
        qunsetenv("GNUPGHOME");
}

QString PgpWorld::userHome() const
{
    return m_root.filePath(QStringLiteral("user"));
}

// Own has no home of its own, so it falls through to the user home.
QString PgpWorld::homeOf(Key key) const
{
    switch (key) {
    case Key::Publisher:
        return m_root.filePath(QStringLiteral("publisher"));
    case Key::Stranger:
        return m_root.filePath(QStringLiteral("stranger"));
    case Key::Expired:
        return m_root.filePath(QStringLiteral("old"));
    case Key::Revoked:
        return m_root.filePath(QStringLiteral("revoker"));
    case Key::Own:
        break;
    }
    return userHome();
}

// This returns an empty string for a key whose makeKey found no fingerprint.
QString PgpWorld::fingerprint(Key key) const
{
    switch (key) {
    case Key::Own:
        return m_own;
    case Key::Publisher:
        return m_publisher;
    case Key::Stranger:
        return m_stranger;
    case Key::Expired:
        return m_expired;
    case Key::Revoked:
        return m_revoked;
    }
    return {};
}

// Runs gpg in batch mode with loopback pinentry and an empty passphrase, so keys are made and used
// unprotected without any prompt. The caller's arguments follow the common ones.
QByteArray PgpWorld::gpg(const QString &home, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("gpg"),
                  QStringList {QStringLiteral("--homedir"), home, QStringLiteral("--batch"),
                               QStringLiteral("--yes"), QStringLiteral("--pinentry-mode"),
                               QStringLiteral("loopback"), QStringLiteral("--passphrase"), QString()} +
                      arguments);
    process.write(input);
    process.closeWriteChannel();
    // A run that times out after 60 seconds or exits non-zero records an error only if none is
    // stored yet. Its standard output is still returned.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("gpg %1: %2")
                          .arg(arguments.join(QLatin1Char(' ')),
                               QString::fromLocal8Bit(process.readAllStandardError()));
    }
    return process.readAllStandardOutput();
}

// The key is made as an ed25519 signing key with the given expiry, where the default "0" means it
// never expires.
QString PgpWorld::makeKey(const QString &home, const QString &userId, const QStringList &extra,
                          const QString &expiry)
{
    gpg(home,
        extra +
            QStringList {QStringLiteral("--quick-gen-key"), userId, QStringLiteral("ed25519"),
                         QStringLiteral("sign"), expiry});
    const QByteArray listing =
        gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), userId});
    // In gpg's colon listing, field 9 of the first fpr record is the fingerprint; for example,
    // "fpr:::::::::ABCD:" gives "ABCD".
    for (const QByteArray &line : listing.split('\n')) {
        if (line.startsWith("fpr:"))
            return QString::fromLatin1(line.split(':').value(9));
    }
    if (m_error.isEmpty())
        m_error = QStringLiteral("no fingerprint for %1").arg(userId);
    return {};
}

QStringList PgpWorld::signingArguments(Key key) const
{
    // The trailing '!' makes gpg sign with exactly this key rather than pick another one.
    QStringList arguments {QStringLiteral("--local-user"), fingerprint(key) + QLatin1Char('!')};
    // The expired key signs at the faked time inside its lifetime. The signature then verifies as
    // made by a key that has since expired.
    if (key == Key::Expired)
        arguments << QStringLiteral("--faked-system-time") << ExpiredKeySigns;
    return arguments;
}

void PgpWorld::signDetached(Key key, const QString &file, const QString &signature, bool armour)
{
    QStringList arguments = signingArguments(key);
    if (armour)
        arguments << QStringLiteral("--armor");
    gpg(homeOf(key),
        arguments +
            QStringList {QStringLiteral("--output"), signature, QStringLiteral("--detach-sign"), file});
}

void PgpWorld::clearsign(Key key, const QString &file)
{
    // gpg writes to a sibling file first. The original is removed before the rename because
    // QFile::rename does not replace an existing file.
    const QString signedFile = file + QStringLiteral(".signing");
    gpg(homeOf(key),
        signingArguments(key) +
            QStringList {QStringLiteral("--output"), signedFile, QStringLiteral("--clearsign"), file});
    QFile::remove(file);
    QFile::rename(signedFile, file);
}
