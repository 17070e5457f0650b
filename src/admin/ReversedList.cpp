/*
 * Looks for signs of German in one cell of English text and returns the first it finds as a German
 * phrase for the user. The tests run from the surest to the vaguest: a German letter anywhere, a
 * whole word from the list, the ending of a single word, then "sch" at the start of a word. The
 * order decides which reason is shown when several apply. The word set and the patterns are built
 * once and shared by later calls.
 */
#include "admin/ReversedList.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Frequent words of German vocabulary lists that are not English words as well.
const QSet<QString>& germanWords()
{
    // Filled on the first call and then kept. The entries must be in lower case, because
    // germanTrait lowers each word before it looks it up.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"der",      "das",      "ein",        "eine",     "einen",    "und",     "oder",
              "nicht",    "ist",      "sind",       "ich",      "du",       "sie",     "wir",
              "ihr",      "mit",      "von",        "zu",       "auf",      "für",     "aber",
              "auch",     "haus",     "hund",       "katze",    "maus",     "baum",    "tisch",
              "stuhl",    "schule",   "lehrer",     "lehrerin", "buch",     "heft",    "stift",
              "tür",      "fenster",  "zimmer",     "küche",    "garten",   "straße",  "stadt",
              "dorf",     "wasser",   "brot",       "milch",    "apfel",    "kuchen",  "mutter",
              "vater",    "bruder",   "schwester",  "freund",   "freundin", "kinder",  "junge",
              "mädchen",  "frau",     "mann",       "woche",    "monat",    "jahr",    "montag",
              "dienstag", "mittwoch", "donnerstag", "freitag",  "samstag",  "sonntag", "morgen",
              "abend",    "nacht",    "heute",      "gestern",  "wetter",   "regen",   "schnee",
              "sonne",    "mond",     "blau",       "grün",     "gelb",     "schwarz", "weiß",
              "groß",     "klein",    "schlecht",   "schön",    "neu",      "viel",    "wenig",
              "spielen",  "lesen",    "schreiben",  "gehen",    "laufen",   "essen",   "trinken",
              "sprechen", "sagen",    "machen",     "haben",    "sein",     "werden",  "fahrrad",
              "zug",      "flugzeug", "schiff",     "pferd",    "vogel",    "fisch",   "schwein",
              "kuh",      "ente",     "ja",         "nein",     "bitte",    "danke",   "tschüss",
              "zeit",     "uhr",      "geld",       "arbeit",   "frage",    "antwort", "satz",
              "sprache",  "englisch", "deutsch",    "brücke",   "ampel",    "ecke",    "weg",
              "rechts",   "knie",     "kopf"})
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    return words;
}

} // namespace

QString germanTrait(const QString& english)
{
    const QString text = english.trimmed();
    for (const QChar c : text) {
        if (QStringLiteral("äöüÄÖÜ").contains(c))
            return QStringLiteral("Umlaut %1").arg(c);
        if (c == u'ß')
            return QStringLiteral("ß");
    }
    // Takes whole runs of letters, so "the Hund" is found through "hund" while "thunder" is not,
    // although it contains the same letters.
    static const QRegularExpression wordRe(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));
    auto words = wordRe.globalMatch(text);
    while (words.hasNext()) {
        const QString w = words.next().captured(0).toLower();
        if (germanWords().contains(w))
            return QStringLiteral("deutsches Wort „%1“").arg(w);
    }
    // At least three letters must stand before the ending: "Zeitung" has "Zeit" before "ung" and
    // matches, "young" has only "yo" and does not.
    static const QRegularExpression ending(
        QStringLiteral("(?<=[a-z]{3})(ung|heit|keit|schaft|lich|isch)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern looks only at the end of the text, so it is used for single words; a text with a
    // blank in it is left to the other tests.
    if (const auto m = ending.match(text); m.hasMatch() && !text.contains(u' '))
        return QStringLiteral("deutsche Endung -%1").arg(m.captured(1).toLower());
    // The lookahead lets English words such as "school", "schedule" and "scheme" pass, while
    // "Schal" is reported. An English word beginning with "sch" in another way needs its next
    // letters added here.
    static const QRegularExpression sch(QStringLiteral("\\bsch(?!ool|edule|eme|olar|ema|izo)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (text.contains(sch))
        return QStringLiteral("deutsche Buchstabenfolge „sch“");
    return {};
}
