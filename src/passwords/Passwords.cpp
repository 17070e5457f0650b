#include "passwords/Passwords.h"

#include "errors/LtError.h"

#include <sodium.h>

namespace {

const QString HashPrefix = QStringLiteral("$argon2id$");

// 19 MiB and two passes, the common recommendation for Argon2id: a login then needs
// a fifth of the memory of libsodium's "interactive" limits (64 MiB). A stored hash
// names its own limits, so older hashes keep verifying with theirs.
constexpr unsigned long long HashPasses = 2;
constexpr size_t HashMemoryBytes = 19 * 1024 * 1024;

void ensureSodium()
{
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
    if (crypto_pwhash_argon2id_str(hash, clear.constData(), quint64(clear.size()), HashPasses,
                                   HashMemoryBytes) != 0)
        throw LtError(QStringLiteral("Das Passwort ließ sich nicht verschlüsseln"));
    return QString::fromLatin1(hash);
}

bool passwordMatches(const QString& stored, const QString& typed)
{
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
