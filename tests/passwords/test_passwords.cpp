// Password hashes: new ones use Argon2id with 19 MiB and two passes; hashes made
// with other limits (libsodium's interactive ones, as stored before) still verify.
#include "passwords/Passwords.h"

#include <QTest>
#include <sodium.h>

class PasswordsTest : public QObject
{
    Q_OBJECT

private slots:
    void newHashCarriesItsLimits()
    {
        const QString hash = hashPassword(QStringLiteral("Sonne7"));
        // The memory figure is in KiB: 19 * 1024 = 19456.
        QVERIFY2(hash.startsWith(QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1$")),
                 qPrintable(hash));
        QVERIFY(passwordMatches(hash, QStringLiteral("Sonne7")));
        QVERIFY(!passwordMatches(hash, QStringLiteral("sonne7")));
        // The same password gives another hash each time, so stored hashes can only be checked
        // with passwordMatches(), not compared.
        QVERIFY(hash != hashPassword(QStringLiteral("Sonne7"))); // salted
    }

    void olderHashStillVerifies()
    {
        // Returns 0 the first time and 1 if the library is already set up; only a negative value
        // is a failure.
        QVERIFY(sodium_init() >= 0);
        // The ä takes two bytes in UTF-8, so the size passed on is 8, not 7.
        const QByteArray clear = QStringLiteral("Wolke9ä").toUtf8();
        char hash[crypto_pwhash_STRBYTES];
        QCOMPARE(crypto_pwhash_str(hash, clear.constData(), quint64(clear.size()),
                                   crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_MEMLIMIT_INTERACTIVE),
                 0);
        const QString stored = QString::fromLatin1(hash);
        // 65536 KiB are 64 MiB, which shows that this hash really has other limits than new ones.
        QVERIFY2(stored.contains(QStringLiteral("m=65536,t=2")), qPrintable(stored));
        QVERIFY(passwordMatches(stored, QStringLiteral("Wolke9ä")));
        QVERIFY(!passwordMatches(stored, QStringLiteral("Wolke9a")));
    }
};

QTEST_GUILESS_MAIN(PasswordsTest)
#include "test_passwords.moc"
