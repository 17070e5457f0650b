/*
 * Starts the desk program: sets up the application, reads the command line, then hands the
 * optional settings path to the main window and runs the event loop until it ends.
 */
#include "desk/DeskUi.h"
#include "desk/DeskWindow.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zorvik"));
    QApplication::setApplicationName(QStringLiteral("lingotak-lehrer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lingotak für Lehrkräfte"));
    QApplication::setDesktopFileName(QStringLiteral("de.zorvik.lingotak.lehrer"));
    DeskUi::loadGermanTranslations();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Übungen, Klassen und Auswertungen von Lingotak für Lehrkräfte."));
    parser.addHelpOption();
    QCommandLineOption config(QStringLiteral("config"),
                              QStringLiteral("Einstellungsdatei der Lehrkräfte (sonst admin.xml)."),
                              QStringLiteral("DATEI"));
    parser.addOption(config);
    // Ends the process itself after --help or an unknown option, so no window is built then.
    parser.process(app);

    // The value is an empty string when --config was not given.
    DeskWindow window(parser.value(config));
    window.show();
    return app.exec();
}
