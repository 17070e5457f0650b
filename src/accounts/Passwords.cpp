/*
 * Turns a password into an Argon2id hash with libsodium and tests a typed password against a
 * stored value. Both functions encode the password as UTF-8, since a hash matches only the bytes
 * it was made from.
 */
#include "accounts/Passwords.h"

#include "store/LtError.h"

#include <sodium.h>

namespace {

const QString HashPrefix = QStringLiteral("$argon2id$");

void ensureSodium()
{
    // Runs once and keeps its result; sodium_init returns 1 when the library was already started,
    // so only a negative value is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw LtError(QStringLiteral("Die Passwortbibliothek ließ sich nicht starten"));
}

} // namespace

QString hashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray clear = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, clear.constData(), quint64(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw LtError(QStringLiteral("Das Passwort ließ sich nicht verschlüsseln"));
    return QString::fromLatin1(hash);
}

bool passwordMatches(const QString& stored, const QString& typed)
{
    // Without a stored password nothing matches, not even an empty entry.
    if (stored.isEmpty())
        return false;
    if (!stored.startsWith(HashPrefix))
        return stored == typed;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray clear = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), clear.constData(), quint64(clear.size())) ==
           0;
}
