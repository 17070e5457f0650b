// The single-instance marker: where it lives, that it is private to the user, and
// that a planted link or a foreign folder is reported instead of followed.
#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the marker at two levels: the choice of the folder it lives in, then the lock file inside
// such a folder. The folder cases are a table of words such as "private" or "foreign";
// lockFolder() turns each word into a real folder, link or file, makes the call and compares the
// answer with what lstat sees on disk. The lock file cases build markers straight in temporary
// folders. Name is also the stem of the lock's file name, so planted links and expected paths are
// formed from it.
const QString Name = QStringLiteral("ZV_LT-Trainer");
constexpr uid_t Stranger = 65534; // nobody

// Uses lstat, so a link is described itself and not what it points to. The result starts zeroed,
// so a path that does not exist yields mode 0 and fails the folder check.
struct stat statOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    // A runtime folder that does not qualify only moves the choice on to the fallback, but a
    // fallback that does not qualify leaves no folder at all. So "0755" in the first column gives
    // "fallback", while "0777" in the second gives "none".
    void lockFolder_data()
    {
        QTest::addColumn<QString>("runtime");  // how $XDG_RUNTIME_DIR looks
        QTest::addColumn<QString>("fallback"); // how <tmp>/lingotak-<uid> looks beforehand
        QTest::addColumn<QString>("chosen");   // runtime, fallback or none

        QTest::newRow("private runtime folder") << "private"
                                                << "missing"
                                                << "runtime";
        QTest::newRow("runtime folder not set") << "unset"
                                                << "missing"
                                                << "fallback";
        QTest::newRow("runtime folder relative") << "relative"
                                                 << "missing"
                                                 << "fallback";
        QTest::newRow("runtime folder open to others") << "0755"
                                                       << "missing"
                                                       << "fallback";
        QTest::newRow("runtime folder of another user") << "foreign"
                                                        << "missing"
                                                        << "fallback";
        QTest::newRow("fallback from an earlier run") << "unset"
                                                      << "private"
                                                      << "fallback";
        QTest::newRow("fallback of another user") << "unset"
                                                  << "foreign"
                                                  << "none";
        QTest::newRow("fallback open to others") << "unset"
                                                 << "0777"
                                                 << "none";
        QTest::newRow("fallback is a link") << "unset"
                                            << "link"
                                            << "none";
        QTest::newRow("fallback is a file") << "unset"
                                            << "file"
                                            << "none";
    }

    void lockFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, chosen);
        if (::geteuid() != 0 && (runtime == "foreign" || fallback == "foreign"))
            QSKIP("handing a folder to another user needs root");

        QTemporaryDir base;
        const uid_t me = ::geteuid();
        QString runtimeDir = base.filePath(QStringLiteral("run"));
        const QString tmp = base.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        // Has to match the name the tested function builds itself; for uid 1000 it ends in
        // lingotak-1000.
        const QString ownFallback = tmp + QStringLiteral("/lingotak-") + QString::number(me);

        auto makeFolder = [](const QString& path, mode_t mode, uid_t owner) {
            const QByteArray p = QFile::encodeName(path);
            // The umask cuts the mode given to mkdir, so 0777 would come out as 0755 under umask
            // 022; chmod then sets it exactly. A group of -1 leaves the group unchanged.
            return ::mkdir(p.constData(), mode) == 0 && ::chmod(p.constData(), mode) == 0 &&
                   ::chown(p.constData(), owner, gid_t(-1)) == 0;
        };
        // The unset and relative cases create no folder: one passes an empty path, the other the
        // bare name "run".
        if (runtime == "unset")
            runtimeDir.clear();
        else if (runtime == "relative")
            runtimeDir = QStringLiteral("run");
        else
            QVERIFY(makeFolder(runtimeDir, runtime == "0755" ? 0755 : 0700,
                               runtime == "foreign" ? Stranger : me));

        const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
        if (fallback == "private")
            QVERIFY(makeFolder(ownFallback, 0700, me));
        else if (fallback == "foreign")
            QVERIFY(makeFolder(ownFallback, 0700, Stranger));
        else if (fallback == "0777")
            QVERIFY(makeFolder(ownFallback, 0777, me));
        else if (fallback == "link")
            QVERIFY(makeFolder(elsewhere, 0700, me) && QFile::link(elsewhere, ownFallback));
        else if (fallback == "file")
            QVERIFY(QFile(ownFallback).open(QIODevice::WriteOnly));

        QString problem;
        // Both places and the uid are handed in as arguments, so the cases need not change the
        // environment of the test process.
        const QString folder = SingleInstanceMarker::lockFolder(runtimeDir, tmp, me, problem);
        if (chosen == "none") {
            QVERIFY(folder.isEmpty());
            QVERIFY(problem.contains(ownFallback));
            // What was there is left as it was.
            QCOMPARE(statOf(ownFallback).st_uid, fallback == "foreign" ? Stranger : me);
            return;
        }
        QVERIFY(problem.isEmpty());
        QCOMPARE(folder, chosen == "runtime" ? runtimeDir : ownFallback);
        // In the "missing" rows that end in the fallback nothing was there before the call, so the
        // type, owner and mode checked here are those the new folder was given.
        const struct stat st = statOf(folder);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, me);
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }

    // Both markers live in one process, so the lock must shut out a second holder there too; a
    // lock owned by the process as a whole, like an fcntl record lock, would let it in. A second
    // instance is an ordinary outcome, hence the empty problem text.
    void theMarkerIsPrivateAndExclusive()
    {
        QTemporaryDir folder;
        SingleInstanceMarker first(Name, folder.path());
        QCOMPARE(first.state(), SingleInstanceMarker::State::Held);
        QCOMPARE(int(statOf(folder.filePath(Name + ".lock")).st_mode & 07777), 0600);
        SingleInstanceMarker second(Name, folder.path());
        QCOMPARE(second.state(), SingleInstanceMarker::State::HeldElsewhere);
        QVERIFY(second.problem().isEmpty());
    }

    void aPlantedLinkIsReportedNotFollowed_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a missing file") << false;
        QTest::newRow("link to another user's file") << true;
    }

    void aPlantedLinkIsReportedNotFollowed()
    {
        QFETCH(bool, targetExists);
        QTemporaryDir folder;
        QTemporaryDir victim;
        const QString target = victim.filePath(QStringLiteral("precious"));
        if (targetExists) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
            f.close();
            // Fixes the mode at 0600 whatever the umask is, because the last check compares
            // against exactly that value.
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        // A link can be made without its target, so this works for both rows. Opening it with
        // creation allowed would bring the missing target into being.
        QVERIFY(QFile::link(target, folder.filePath(Name + ".lock")));

        SingleInstanceMarker marker(Name, folder.path());
        QCOMPARE(marker.state(), SingleInstanceMarker::State::Unsafe);
        // Unsafe is an outcome of its own: the marker is not held, yet this must not be mistaken
        // for another running instance.
        QVERIFY(!marker.held() && !marker.alreadyExists());
        QVERIFY(marker.problem().contains(Name + ".lock"));
        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(int(statOf(target).st_mode & 07777), 0600);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
