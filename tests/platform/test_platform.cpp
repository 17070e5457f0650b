// The platform layer as the features rely on it, on whichever system it runs: private
// files and their identity across replacement, unique new files, replacing renames,
// links refused, data opened by path, and waits on a socket.
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/MemoryFile.h"
#include "platform/SocketPoll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    // A file keeps its identity while only its contents change; a file put in its
    // place under the same name has another, and a missing file has none.
    void identityFollowsTheFileNotTheName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.sqlite"));
        const QString other = dir.filePath(QStringLiteral("other"));
        QString problem;
        const std::optional<FileIdentity> made = makePrivateFile(path, false, problem);
        QVERIFY2(made, qPrintable(problem));
        QCOMPARE(fileIdentity(path), made);
        QVERIFY(writeFile(path, "changed"));
        QCOMPARE(makePrivateFile(path, false, problem), made);

        QVERIFY(writeFile(other, "put in its place"));
        const std::optional<FileIdentity> otherIdentity = fileIdentity(other);
        QVERIFY(otherIdentity);
        QVERIFY(*otherIdentity != *made);
        QVERIFY(replaceFile(other, path));
        QCOMPARE(fileIdentity(path), otherIdentity);
        QCOMPARE(contents(path), QByteArray("put in its place"));
        QVERIFY(!QFile::exists(other));

        QVERIFY(QFile::remove(path));
        QVERIFY(!fileIdentity(path));
    }

    // Exclusive: only made, never opened; the refusal names the file. Here the file is
    // the owner's alone.
    void exclusiveFileIsNewAndPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fresh"));
        QString problem;
        QVERIFY2(makePrivateFile(path, true, problem), qPrintable(problem));
        QVERIFY(!makePrivateFile(path, true, problem));
        QVERIFY2(problem.startsWith(path + QStringLiteral(": ")), qPrintable(problem));
#ifndef Q_OS_WIN
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
#endif
        problem.clear();
        QVERIFY(!makePrivateFile(dir.filePath(QStringLiteral("missing/file")), false, problem));
        QVERIFY(!problem.isEmpty());
    }

    // A link planted where the file belongs is neither followed nor taken for a folder.
    void linksAreRefused()
    {
#ifdef Q_OS_WIN
        QSKIP("making links needs rights an ordinary Windows account lacks");
#else
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        const QString link = dir.filePath(QStringLiteral("outbox.sqlite"));
        QVERIFY(QFile::link(target, link));
        QString problem;
        QVERIFY(!makePrivateFile(link, false, problem));
        QVERIFY(!QFile::exists(target));

        const QString folderLink = dir.filePath(QStringLiteral("folder-link"));
        QVERIFY(QFile::link(dir.path(), folderLink));
        QVERIFY(!isRealFolder(folderLink));
#endif
    }

    void realFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addRow("folder") << QStringLiteral("sub") << true;
        QTest::addRow("file") << QStringLiteral("file") << false;
        QTest::addRow("missing") << QStringLiteral("nothing") << false;
    }
    void realFolders()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "x"));
        QCOMPARE(isRealFolder(dir.filePath(name)), folder);
    }

    // Each new file from one pattern is another, holds all of the data and keeps the
    // pattern's ending; a missing folder makes none.
    void newFilesAreUnique()
    {
        QTemporaryDir dir;
        const QString pattern = dir.filePath(QStringLiteral(".word_1.XXXXXX.part"));
        const QByteArray data(300000, 'm');
        const NewFile first = writeNewPrivateFile(pattern, data);
        const NewFile second = writeNewPrivateFile(pattern, data);
        QVERIFY2(first.written && second.written, qPrintable(first.reason + second.reason));
        QVERIFY(first.path != second.path);
        for (const NewFile& file : {first, second}) {
            QVERIFY(file.path.endsWith(QStringLiteral(".part")));
            QVERIFY(!file.path.contains(QStringLiteral("XXXXXX")));
            QCOMPARE(contents(file.path), data);
        }

        const NewFile none =
            writeNewPrivateFile(dir.filePath(QStringLiteral("missing/.word.XXXXXX.part")), data);
        QVERIFY(!none.made);
        QVERIFY(!none.written);
        QVERIFY(!none.reason.isEmpty());
    }

    // Any reader opens the data by its path while the object lives, and not after.
    void memoryFileLivesWithItsObject()
    {
        const QByteArray data = QByteArray("ID3") + QByteArray(100000, '\x5a');
        QString reason;
        std::unique_ptr<MemoryFile> file = MemoryFile::make(QStringLiteral("4711_1"), data, reason);
        QVERIFY2(file, qPrintable(reason));
        const QString path = file->path();
        QCOMPARE(contents(path), data);
        QCOMPARE(contents(path), data); // a second reader starts at the beginning too
        file.reset();
        QVERIFY(!QFile(path).open(QIODevice::ReadOnly));
    }

    void foldersAreAbsoluteWithoutTrailingSeparator()
    {
        for (const QString& folder : {commonAppDataFolder(), userDataHome(), userCacheHome()}) {
            QVERIFY2(QDir::isAbsolutePath(folder), qPrintable(folder));
            QVERIFY2(!folder.endsWith(u'/') && !folder.endsWith(u'\\'), qPrintable(folder));
        }
#ifdef Q_OS_WIN
        QVERIFY(QFileInfo(commonAppDataFolder()).isDir());
#endif
    }

    // Nothing to read: a look returns 0 at once; data sent: the socket is ready.
    void socketPollSeesData()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QVERIFY(accepted);
        const qintptr socket = accepted->socketDescriptor();

        QCOMPARE(pollSocket(socket, false, 0), 0);
        QVERIFY(pollSocket(socket, true, 5000) > 0);
        client.write("hello");
        QVERIFY(client.waitForBytesWritten(5000));
        QVERIFY(pollSocket(socket, false, 5000) > 0);
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
