// The verification endpoint tools/verify/veryfi_lt.php under PHP's built-in web
// server: which ids it takes, the row it stores before answering, and its answers.
#include "AccountsFixture.h"
#include "support/TestDatabase.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// Status of a HEAD request, as the trainer sends it.
int headStatus(const QString& baseUrl, const QByteArray& pathAndQuery)
{
    // The reply is declared after the manager, so it is destroyed first, while the manager that
    // created it still exists.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(baseUrl.toLatin1() + pathAndQuery));
    // A transfer that stalls for 5 seconds is aborted and the reply then finishes, so the wait
    // below ends. Without an HTTP answer the status attribute is invalid and toInt() gives 0,
    // which matches no expected status.
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(manager.head(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply had already finished, its signal would have passed and nothing would end the
    // loop.
    if (!reply->isFinished())
        loop.exec();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

struct Answer
{
    int status = 0;
    QByteArray allow;
};

// Sends any method by name, including ones without their own call in QNetworkAccessManager, such
// as PROPFIND. The Allow header is empty if the answer has none.
Answer ask(const QString& baseUrl, const QByteArray& pathAndQuery, const QByteArray& method)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(baseUrl.toLatin1() + pathAndQuery));
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->rawHeader("Allow")};
}

} // namespace

// The database is made once and emptied before each data row, so a count of 0 or 1 belongs to the
// single request just sent.
class VerifyEndpointTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the endpoint, which is built from its parameters, and therefore destroyed
    // after it.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<VerifyEndpoint> m_endpoint;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("verify"));
        m_endpoint = std::make_unique<VerifyEndpoint>(m_db->verifyParams());
        QVERIFY(m_endpoint->isRunning());
    }

    void init() { m_db->clear(); }

    void request_data()
    {
        QTest::addColumn<QByteArray>("pathAndQuery");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("storedId"); // null: no row at all

        const QByteArray script = "/veryfi_lt.php?veryfi_id=";
        QTest::newRow("one digit") << script + "7" << 200 << "7";
        // 26 digits exceed a 64-bit integer, so this row and the leading zeros below hold only if
        // the id is kept as text. One digit more is refused.
        QTest::newRow("26 digits") << script + QByteArray(26, '9') << 200 << QString(26, u'9');
        QTest::newRow("leading zeros kept") << script + "00123" << 200 << "00123";
        QTest::newRow("27 digits") << script + QByteArray(27, '9') << 400 << QString();
        // A null QString stands for "no row", which an empty string would not, since request()
        // tests isNull().
        QTest::newRow("empty id") << script << 400 << QString();
        QTest::newRow("no id") << QByteArray("/veryfi_lt.php") << 400 << QString();
        QTest::newRow("letters") << script + "12a" << 400 << QString();
        QTest::newRow("negative") << script + "-1" << 400 << QString();
        // %3B and %20 decode to a semicolon and spaces, so PHP sees a whole second statement after
        // the digit.
        QTest::newRow("sql") << script + "1%3BDELETE%20FROM%20veryfi" << 400 << QString();
        // In PCRE a plain $ also matches before a final line break, so this row catches a digit
        // check anchored only that way.
        QTest::newRow("trailing line break") << script + "1%0A" << 400 << QString();
        // %5B%5D is [], which makes PHP deliver the parameter as an array instead of a string.
        QTest::newRow("id as an array")
            << QByteArray("/veryfi_lt.php?veryfi_id%5B%5D=1") << 400 << QString();
        QTest::newRow("other file of the folder") << QByteArray("/serve.sh") << 404 << QString();
        QTest::newRow("other script name") << QByteArray("/x.php?veryfi_id=1") << 404 << QString();
    }

    void request()
    {
        QFETCH(QByteArray, pathAndQuery);
        QFETCH(int, status);
        QFETCH(QString, storedId);
        QCOMPARE(headStatus(m_endpoint->baseUrl(), pathAndQuery), status);
        // The answer comes only after the row is stored, so it can be read at once.
        const Rows rows = m_db->query(QStringLiteral("SELECT * FROM veryfi"));
        QCOMPARE(rows.count(), storedId.isNull() ? 0 : 1);
        if (storedId.isNull())
            return;
        QCOMPARE(rows.text(QStringLiteral("veryfi_id")), storedId);
        QCOMPARE(rows.text(QStringLiteral("veryfi_ip")), QStringLiteral("127.0.0.1"));
        // The stored time is in seconds since the epoch; a minute of difference allows for slow
        // runs.
        QVERIFY(qAbs(rows.integer(QStringLiteral("time_stamp")) -
                     QDateTime::currentSecsSinceEpoch()) < 60);
    }

    void onlyGetAndHeadAreRecorded_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("GET") << QByteArray("GET") << 200;
        QTest::newRow("HEAD") << QByteArray("HEAD") << 200;
        for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "PROPFIND"})
            QTest::newRow(method) << QByteArray(method) << 405;
    }

    void onlyGetAndHeadAreRecorded()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        const Answer answer = ask(m_endpoint->baseUrl(), "/veryfi_lt.php?veryfi_id=77", method);
        QCOMPARE(answer.status, status);
        // count(*) yields a row even for an empty table, so n can be read after a refused method
        // too.
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM veryfi"))
                     .integer(QStringLiteral("n")),
                 status == 200 ? 1 : 0);
        if (status == 405)
            QCOMPARE(answer.allow, QByteArray("GET, HEAD"));
    }

    void databaseOutOfReachAnswersAnError()
    {
        // A second endpoint of its own, given a DSN with a port where nothing listens, so the
        // shared one keeps its database.
        VerifyEndpoint cut(
            m_db->verifyParams(),
            QStringLiteral("pgsql:host=127.0.0.1;port=%1;dbname=x").arg(closedPort()));
        QVERIFY(cut.isRunning());
        QCOMPARE(headStatus(cut.baseUrl(), "/veryfi_lt.php?veryfi_id=42"), 500);
    }
};

// The guiless main still creates a QCoreApplication, which the event loops and network requests
// need.
QTEST_GUILESS_MAIN(VerifyEndpointTest)
#include "test_verify_endpoint.moc"
