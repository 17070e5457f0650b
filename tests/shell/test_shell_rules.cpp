// Rules of the start-up that need no window: centring the main panel and the text of
// the standard error report. (Reading config.xml is tested in tests/core, the
// connection it names in tests/store.)
#include "errors/ErrorText.h"
#include "errors/LtError.h"
#include "shell/MainPanel.h"
#include "store/DbError.h"

#include <QTest>

class ShellRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void centresPanel_data()
    {
        QTest::addColumn<QSize>("monitor");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1366x768") << QSize(1366, 768) << QPoint(171, 0);
        QTest::newRow("1280x1024") << QSize(1280, 1024) << QPoint(128, 128);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(448, 156);
        QTest::newRow("1.5 rounds to 2") << QSize(1027, 771) << QPoint(2, 2);
        QTest::newRow("0.5 rounds to 0") << QSize(1025, 769) << QPoint(0, 0);
        QTest::newRow("-1.5 rounds to -2") << QSize(1021, 765) << QPoint(-2, -2);
        QTest::newRow("-0.5 rounds to 0") << QSize(1023, 767) << QPoint(0, 0);
        QTest::newRow("smaller than the panel") << QSize(800, 600) << QPoint(-112, -84);
    }

    void centresPanel()
    {
        QFETCH(QSize, monitor);
        QTEST(centredPanelOrigin(monitor), "origin");
    }

    void formatsErrorReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a full stop") << "Verbindung verloren"
                                                 << ""
                                                 << "Verbindung verloren.";
        QTest::newRow("full stop kept") << "Fertig."
                                        << ""
                                        << "Fertig.";
        QTest::newRow("exclamation mark kept") << "Achtung!"
                                               << ""
                                               << "Achtung!";
        QTest::newRow("closing bracket kept") << "Fehler (42)"
                                              << ""
                                              << "Fehler (42)";
        QTest::newRow("trailing blank kept") << "Fehler "
                                             << ""
                                             << "Fehler ";
        QTest::newRow("colon gets a full stop") << "Fehler:"
                                                << ""
                                                << "Fehler:.";
        QTest::newRow("empty stays empty") << ""
                                           << ""
                                           << "";
        QTest::newRow("inner text wins") << "außen"
                                         << "innen"
                                         << "innen.";
    }

    void formatsErrorReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, inner);
        QTEST(standardErrorText(DbError(message, inner)), "shown");
    }

    void namesErrorClasses()
    {
        QCOMPARE(errorClassName(DbError(QStringLiteral("x"))), QStringLiteral("DbError"));
        QCOMPARE(errorClassName(ConvertError(QStringLiteral("x"))), QStringLiteral("ConvertError"));
        QCOMPARE(errorClassName(std::runtime_error("x")), QStringLiteral("std::runtime_error"));
        QCOMPARE(standardErrorText(std::runtime_error("plain")), QStringLiteral("plain."));
    }
};

QTEST_GUILESS_MAIN(ShellRulesTest)
#include "test_shell_rules.moc"
