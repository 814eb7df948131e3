#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// OpenPGP keys of the test's own, made with gpg in temporary homes: the user's keyring (GNUPGHOME is
// pointed at it while the world lives) and the publishers' homes beside it. Every gpg-agent started
// in one of them is stopped when the world goes.
class PgpWorld final
{
public:
    PgpWorld();
    ~PgpWorld();
    PgpWorld(const PgpWorld &) = delete;
    PgpWorld &operator=(const PgpWorld &) = delete;

    static bool gpgAvailable();
    bool ready() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    enum class Key {
        Own, // made in the user's keyring: certified there
        Publisher, // made elsewhere, its public key imported into the user's keyring
        Stranger, // made elsewhere, not in the user's keyring
        Expired, // in the user's keyring, expired since it signed
        Revoked, // in the user's keyring, revoked since it signed
    };
    QString fingerprint(Key key) const;
    QString userHome() const;
    // The Stranger's public key, as a keyring file to name.
    QString strangerKeyring() const { return m_strangerKeyring; }

    // A detached signature (armoured when `armour`) over `file` written to `signature`.
    void signDetached(Key key, const QString &file, const QString &signature, bool armour = false);
    // `file` clearsigned in place.
    void clearsign(Key key, const QString &file);

private:
    QString homeOf(Key key) const;
    QStringList signingArguments(Key key) const;
    QByteArray gpg(const QString &home, const QStringList &arguments, const QByteArray &input = {});
    QString makeKey(const QString &home, const QString &userId, const QStringList &extra = {},
                    const QString &expiry = QStringLiteral("0"));

    QTemporaryDir m_root;
    QByteArray m_oldHome;
    bool m_hadHome = false;
    QString m_error;
    QString m_own, m_publisher, m_stranger, m_expired, m_revoked;
    QString m_strangerKeyring;
};
