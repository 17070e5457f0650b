/*
 * Turns the arguments of a call into words, options and switches, and holds the checks a command
 * then makes on them. The parser knows one common set of names but not which command takes which,
 * so a command names its own with allowOnly, bounds its words with arguments and reads its days
 * with dateOption. Nothing is kept between calls; the Call carries the whole result. The first
 * misfit found ends the work as a UsageError with a German text.
 */
#include "admin/CommandLine.h"

namespace {

// The parser refuses a name found neither here nor in Switches, so a new option must be entered
// here before a command can read it.
const QSet<QString> ValueOptions = {QStringLiteral("config"),
                                    QStringLiteral("titel"),
                                    QStringLiteral("ordner"),
                                    QStringLiteral("archiv"),
                                    QStringLiteral("klasse"),
                                    QStringLiteral("von"),
                                    QStringLiteral("bis"),
                                    QStringLiteral("html"),
                                    QStringLiteral("csv"),
                                    QStringLiteral("wort"),
                                    QStringLiteral("deutsch"),
                                    QStringLiteral("englisch"),
                                    QStringLiteral("luecke"),
                                    QStringLiteral("davor-deutsch"),
                                    QStringLiteral("davor-englisch"),
                                    QStringLiteral("danach-deutsch"),
                                    QStringLiteral("danach-englisch"),
                                    QStringLiteral("schueler"),
                                    QStringLiteral("nach"),
                                    QStringLiteral("vorname"),
                                    QStringLiteral("nachname"),
                                    QStringLiteral("datei")};

const QSet<QString> Switches = {QStringLiteral("probe"), QStringLiteral("alle"),
                                QStringLiteral("reparieren"), QStringLiteral("ja")};

} // namespace

Call parseCommandLine(const QStringList& args)
{
    Call call;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h") ||
            a == QStringLiteral("hilfe")) {
            call.help = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            QString name = a.mid(2);
            QString value;
            const qsizetype eq = name.indexOf(u'=');
            const bool inlineValue = eq >= 0;
            // Only the first "=" splits, so a value may hold more of them: --wort=a=b gives the
            // option wort the value a=b.
            if (inlineValue) {
                value = name.mid(eq + 1);
                name = name.left(eq);
            }
            // Both spellings share one key from here on, so giving each of them once counts as a
            // doubled option.
            if (name == QStringLiteral("lücke"))
                name = QStringLiteral("luecke");
            // A switch with an inline value, such as --probe=1, falls through to the lookup below
            // and is refused as unknown. A repeated switch just leaves one entry in the set.
            if (Switches.contains(name) && !inlineValue) {
                call.switches.insert(name);
                continue;
            }
            if (!ValueOptions.contains(name))
                throw UsageError(QStringLiteral("Unbekannte Option %1").arg(a));
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    throw UsageError(QStringLiteral("Nach --%1 fehlt der Wert").arg(name));
                // Moving i on keeps the value from being read again as a word; it is taken as it
                // stands, even when it reads "hilfe".
                value = args.at(++i);
            }
            if (call.options.contains(name))
                throw UsageError(QStringLiteral("Die Option --%1 steht doppelt").arg(name));
            call.options.insert(name, value);
        } else {
            call.words.append(a);
        }
    }
    return call;
}

void allowOnly(const Call& call, const QStringList& names)
{
    for (auto it = call.options.cbegin(); it != call.options.cend(); ++it)
        if (it.key() != QStringLiteral("config") && !names.contains(it.key()))
            throw UsageError(
                QStringLiteral("Die Option --%1 gehört nicht zu diesem Befehl").arg(it.key()));
    for (const QString& s : call.switches)
        if (!names.contains(s))
            throw UsageError(
                QStringLiteral("Die Option --%1 gehört nicht zu diesem Befehl").arg(s));
}

QStringList arguments(const Call& call, int skip, int min, int max, const QString& usage)
{
    // With skip past the last word the rest is an empty list, so min alone decides whether that is
    // an error.
    const QStringList rest = call.words.mid(skip);
    if (rest.size() < min || rest.size() > max)
        throw UsageError(usage);
    return rest;
}

QDate dateOption(const Call& call, const QString& name)
{
    // Absence gives an invalid date, while a text that fits neither format throws, so a mistyped
    // day cannot pass for an open end.
    if (!call.has(name))
        return {};
    const QString text = call.option(name).trimmed();
    QDate date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(
            QStringLiteral("--%1 %2 ist kein Datum (TT.MM.JJJJ oder JJJJ-MM-TT)").arg(name, text));
    return date;
}
