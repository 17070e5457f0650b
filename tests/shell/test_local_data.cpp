// The local data folder: one per computer, also for clones of one image that share a
// host name and a home folder; every folder on its way checked; private whatever the
// umask; and a place for the login note when the data folder fails.
#include "accounts/LoginNote.h"
#include "exercise/Outbox.h"
#include "shell/LocalData.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int folderMode(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets the umask while it lives.
struct Umask
{
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

class LocalDataTest : public QObject
{
    Q_OBJECT

private slots:
    // Two computers cloned from one image: the same host name, one home folder.
    void computersWithOneHostNameKeepTheirOwnFiles()
    {
        QTemporaryDir home;
        const QString first =
            computerTag(QStringLiteral("raum12-pc"), "0f3a9c1e2b7d4e6f8a9b0c1d2e3f4a5b\n");
        const QString second =
            computerTag(QStringLiteral("raum12-pc"), "7c2e4a6b8d0f1e3a5c7e9b1d3f5a7c9e\n");
        QVERIFY(first != second);
        QVERIFY(first.startsWith(QStringLiteral("raum12-pc-")));

        QString problem;
        const QString a = localDataFolder(home.path(), problem, first);
        const QString b = localDataFolder(home.path(), problem, second);
        QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(problem));
        QVERIFY(a != b);

        // Both run at once: each has its own outbox and its own login note.
        Outbox outboxA(Outbox::fileIn(a));
        Outbox outboxB(Outbox::fileIn(b));
        outboxA.queueStart(5, 7, 3, QDateTime::currentDateTime());
        QVERIFY(!outboxB.hasPending());
        LoginNote noteA(a, QStringLiteral("a"));
        LoginNote noteB(b, QStringLiteral("b"));
        QVERIFY(noteA.write({7, 101, QDateTime::currentDateTime()}));
        QVERIFY(noteB.write({8, 202, QDateTime::currentDateTime()}));
        QCOMPARE(noteA.read()->usrLoginId, 101);
        QCOMPARE(noteB.read()->usrLoginId, 202);

        // Without a machine id the host name alone names it, as before.
        QCOMPARE(computerTag(QStringLiteral("raum12-pc"), {}), QStringLiteral("raum12-pc"));
    }

    void foldersArePrivateWhateverTheUmask()
    {
        QTemporaryDir root;
        const Umask open(0);
        const QString home = root.filePath(QStringLiteral("home/.local/share"));
        QString problem;
        const QString folder = localDataFolder(home, problem, QStringLiteral("pc"));
        QVERIFY2(!folder.isEmpty(), qPrintable(problem));
        for (const QString& made :
             {root.filePath(QStringLiteral("home")), root.filePath(QStringLiteral("home/.local")),
              home, home + QStringLiteral("/lingotak"), folder})
            QCOMPARE(folderMode(made), 0700);
    }

    void everyFolderOnTheWayIsChecked_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the data home is a link") << "link home";
        QTest::newRow("lingotak is a link") << "link base";
        QTest::newRow("a folder on the way others may write to") << "open folder";
        QTest::newRow("the computer's folder is a link") << "link computer";
    }

    void everyFolderOnTheWayIsChecked()
    {
        QFETCH(QString, fault);
        QTemporaryDir root;
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QString home = root.filePath(QStringLiteral("share"));
        if (fault == QLatin1String("link home")) {
            QVERIFY(QFile::link(elsewhere, home));
        } else if (fault == QLatin1String("link base")) {
            QVERIFY(QDir().mkpath(home));
            QVERIFY(QFile::link(elsewhere, home + QStringLiteral("/lingotak")));
        } else if (fault == QLatin1String("open folder")) {
            const QString open = root.filePath(QStringLiteral("open"));
            QVERIFY(QDir().mkpath(open));
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
            home = open + QStringLiteral("/share");
        } else {
            QVERIFY(QDir().mkpath(home + QStringLiteral("/lingotak")));
            QVERIFY(QFile::link(elsewhere, home + QStringLiteral("/lingotak/pc")));
        }
        QString problem;
        QVERIFY(localDataFolder(home, problem, QStringLiteral("pc")).isEmpty());
        QVERIFY(!problem.isEmpty());
        // Nothing was made through the link.
        QVERIFY(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // The data folder cannot be used, the marker is held: the login note and the outbox
    // go to a private folder beside the marker, and the warning says where.
    void anUnusableDataFolderFallsBackToTheMarkersFolder()
    {
        QTemporaryDir markers;
        // "data" is a file: no data folder can be made below it.
        QFile blocker(markers.filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const LocalStorage local = openLocalStorage(markers.path());
        QVERIFY(local.marker->held());
        QCOMPARE(local.folder, markers.filePath(QStringLiteral("daten")));
        QCOMPARE(folderMode(local.folder), 0700);
        QVERIFY(local.outbox);
        QVERIFY(local.warning.contains(local.folder));
        QVERIFY(LoginNote(local.folder, QStringLiteral("run"))
                    .write({7, 101, QDateTime::currentDateTime()}));
    }

    void aDamagedOutboxIsMovedAsideAndReportedOnce()
    {
        QTemporaryDir markers;
        QString outbox;
        {
            const LocalStorage local = openLocalStorage(markers.path());
            QVERIFY(local.warning.isEmpty());
            outbox = local.outbox->path();
        }
        QFile f(outbox);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        f.close();
        {
            const LocalStorage local = openLocalStorage(markers.path());
            QVERIFY(local.outbox);
            QVERIFY2(local.warning.contains(QStringLiteral("beschädigt")),
                     qPrintable(local.warning));
        }
        const LocalStorage local = openLocalStorage(markers.path());
        QVERIFY(local.warning.isEmpty());
    }

    // A data folder that is there but takes no file (read-only; for root, who may
    // write anyway, a folder where the probe's file must go): the outbox and the login
    // note go to the private fallback folder, and the warning names it.
    void aDataFolderThatTakesNoFileFallsBack()
    {
        QTemporaryDir markers;
        QString data;
        {
            const LocalStorage first = openLocalStorage(markers.path());
            data = first.folder;
            QVERIFY(!data.isEmpty());
        }
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(QDir(data).mkdir(QStringLiteral(".probe")));
        else
            QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const LocalStorage local = openLocalStorage(markers.path());
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        QCOMPARE(local.folder, markers.filePath(QStringLiteral("daten")));
        QVERIFY(local.outbox);
        QVERIFY2(local.warning.contains(local.folder), qPrintable(local.warning));
        QVERIFY(!local.warning.contains(QStringLiteral("erst am nächsten Tag")));
        QVERIFY(LoginNote(local.folder, QStringLiteral("run"))
                    .write({7, 101, QDateTime::currentDateTime()}));
    }

    void withoutAMarkerTheWarningTellsOfTheLockOut()
    {
        QTemporaryDir folder;
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("planted")),
                            folder.filePath(QStringLiteral("ZV_LT-Trainer.lock"))));
        const LocalStorage local = openLocalStorage(folder.path());
        QVERIFY(local.folder.isEmpty());
        QVERIFY(local.warning.contains(QStringLiteral("erst am nächsten Tag")));
    }
};

QTEST_GUILESS_MAIN(LocalDataTest)
#include "test_local_data.moc"
