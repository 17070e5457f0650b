/*
 * Turns the tool's arguments into one command run and an exit code. The words are normalised and
 * looked up in a table that gives the function to call and whether it writes; help and the sound
 * commands branch off before that lookup. Errors travel as exceptions to runAdmin, which alone
 * prints them and picks the code. Its writing flag follows the progress of the call, so the error
 * text can fit a command that stores something.
 */
#include "admin/AdminCli.h"

#include "admin/AdminError.h"
#include "admin/AdminMessages.h"
#include "admin/AdminSettings.h"
#include "admin/CommandLine.h"
#include "admin/HelpTexts.h"
#include "admin/SoundCommands.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

namespace {

// Refused belongs to InputRejected, Usage to a command line that was not understood, and Failed to
// other standard exceptions. The numbers leave the program as its result, so scripts may depend on
// them.
enum Exit
{
    Done = 0,
    Refused = 1,
    Usage = 2,
    Failed = 3
};

struct Command
{
    QString command;
    QString verb; // empty: the command takes none
    int (*run)(const Call&, QTextStream&);
    bool writes; // a failure says that nothing was stored
};

const QList<Command>& commands()
{
    // Built once, on the first call, and kept, so the references that commandOf hands out stay
    // valid. Entries must be in the form that plain produces, lower case and without umlauts, or
    // they can never match.
    static const QList<Command> list = {
        {QStringLiteral("uebung"), QStringLiteral("anlegen"), createExercise, true},
        {QStringLiteral("uebung"), QStringLiteral("aendern"), changeExercise, true},
        {QStringLiteral("uebung"), QStringLiteral("zurueckziehen"), withdrawExercise, true},
        {QStringLiteral("uebung"), QStringLiteral("wiederherstellen"), restoreExercise, true},
        {QStringLiteral("uebungen"), QString(), listExercises, false},
        {QStringLiteral("klasse"), QStringLiteral("anlegen"), createClass, true},
        {QStringLiteral("klasse"), QStringLiteral("zeigen"), showClass, false},
        {QStringLiteral("klasse"), QStringLiteral("versetzen"), moveClass, true},
        {QStringLiteral("klasse"), QStringLiteral("bericht"), reportClass, false},
        {QStringLiteral("konto"), QStringLiteral("passwort"), resetPassword, true},
        {QStringLiteral("konto"), QStringLiteral("deaktivieren"), deactivateAccounts, true},
        {QStringLiteral("konto"), QStringLiteral("aktivieren"), activateAccounts, true},
        {QStringLiteral("konto"), QStringLiteral("versetzen"), movePupil, true},
        {QStringLiteral("konto"), QStringLiteral("umbenennen"), renamePupil, true},
        {QStringLiteral("konto"), QStringLiteral("loeschen"), deletePupil, true},
        {QStringLiteral("konto"), QStringLiteral("auskunft"), exportPupil, false},
        {QStringLiteral("aufbewahrung"), QString(), prunePractice, true},
        {QStringLiteral("fehler"), QString(), reportMistakes, false},
        {QStringLiteral("pruefen"), QString(), checkServer, false},
    };
    return list;
}

// Words as people type them: umlauts or their spelling, any case.
QString plain(const QString& word)
{
    // Lower case comes first, so the replacements need only the small umlauts: "Ändern" becomes
    // "ändern" and then "aendern".
    QString w = word.toLower();
    w.replace(u'ä', QStringLiteral("ae")).replace(u'ö', QStringLiteral("oe"));
    w.replace(u'ü', QStringLiteral("ue")).replace(u'ß', QStringLiteral("ss"));
    return w;
}

// Returns the first entry whose command and verb fit. On the way it collects the verbs of the
// command, so that "klasse" without a verb is answered with "klasse anlegen | zeigen | versetzen |
// bericht". A missing word is read as empty text by value().
const Command& commandOf(const Call& call)
{
    const QString command = plain(call.words.value(0));
    const QString verb = plain(call.words.value(1));
    QStringList verbs;
    bool known = false;
    for (const Command& c : commands()) {
        if (c.command != command)
            continue;
        known = true;
        // An entry without a verb fits whatever second word follows; the command's function
        // receives the whole call and can judge that word itself.
        if (c.verb.isEmpty() || c.verb == verb)
            return c;
        verbs << c.verb;
    }
    if (!known)
        throw UsageError(QStringLiteral("Unbekannter Befehl „%1“").arg(call.words.value(0)));
    throw UsageError(
        QStringLiteral("Unbekannt: %1 %2 (gemeint: %3)")
            .arg(command, call.words.value(1), command + u' ' + verbs.join(QStringLiteral(" | "))));
}

} // namespace

int runAdmin(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Both variables live outside the try block because the handlers below read them: the config
    // path, and whether a write was under way.
    Call call;
    bool writing = false;
    try {
        call = parseCommandLine(args);
        if (call.words.isEmpty()) {
            (call.help ? out : err) << mainHelp();
            // Help that was asked for goes to out and counts as success; the same text after an
            // empty command line goes to err as a usage error.
            return call.help ? Done : Usage;
        }
        // The sound commands parse their own words and explain themselves.
        if (plain(call.words.first()) == QStringLiteral("ton")) {
            allowOnly(call, {});
            // Set for every sound command, since their words are not told apart here.
            writing = true;
            call.options.insert(QStringLiteral("config"),
                                adminConfigPath(call.option(QStringLiteral("config"))));
            // The connection is passed as a function, so connectFor runs only if the sound command
            // calls it.
            return runSoundCommand(
                call.words, call.help, [&] { return connectFor(call); }, out, err);
        }
        // Comes before commandOf, so help for a command works without a verb.
        if (call.help) {
            const QString help = commandHelp(plain(call.words.first()));
            if (help.isEmpty())
                throw UsageError(QStringLiteral("Unbekannter Befehl „%1“").arg(call.words.first()));
            out << help;
            return Done;
        }
        const Command& command = commandOf(call);
        writing = command.writes;
        // The resolved path replaces the option as given, so the command and any later error text
        // refer to the same file.
        call.options.insert(QStringLiteral("config"),
                            adminConfigPath(call.option(QStringLiteral("config"))));
        return command.run(call, out);
    } catch (const UsageError& e) {
        // Handlers are tried from top to bottom, so the two specific ones must stay above
        // std::exception to keep their own exit codes.
        err << e.message() << QStringLiteral("\n„lingotak-admin --help“ zeigt die Befehle.\n");
        return Usage;
    } catch (const InputRejected& e) {
        err << adminErrorText(e, call.option(QStringLiteral("config")), writing) << u'\n';
        return Refused;
    } catch (const std::exception& e) {
        err << adminErrorText(e, call.option(QStringLiteral("config")), writing) << u'\n';
        return Failed;
    }
}
