/*
 * Reads SQL text without a full parser. leadingKeyword finds the first word, which the transaction
 * tests compare with fixed upper-case words and standsAlone uses for its first check.
 * numberPlaceholders walks the text once from left to right, copies literals, quoted names,
 * comments and dollar quotes whole, and numbers the question marks left between them.
 */
#include "store/SqlText.h"

namespace SqlText {

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

QString leadingKeyword(const QString& sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        // Brackets are skipped like blanks, so "(SELECT 1)" gives SELECT.
        if (sql.at(i).isSpace() || sql.at(i) == u'(') {
            ++i;
        } else if (sql.mid(i, 2) == QStringLiteral("--")) {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == QStringLiteral("/*")) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed comment swallows the rest, and the keyword is then empty.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && isIdentifierChar(sql.at(end)))
        ++end;
    return sql.mid(i, end - i).toUpper();
}

bool opensTransaction(const QString& keyword)
{
    return keyword == QStringLiteral("BEGIN") || keyword == QStringLiteral("START");
}

bool commitsTransaction(const QString& keyword)
{
    return keyword == QStringLiteral("COMMIT") || keyword == QStringLiteral("END");
}

bool abortsTransaction(const QString& keyword)
{
    return keyword == QStringLiteral("ROLLBACK") || keyword == QStringLiteral("ABORT");
}

bool standsAlone(const QString& sql)
{
    const QString keyword = leadingKeyword(sql);
    if (keyword == QStringLiteral("VACUUM") || keyword == QStringLiteral("CHECKPOINT"))
        return true;
    // Runs of blanks and line breaks become one blank, so that "create\n  database x" still
    // matches "CREATE DATABASE".
    const QString words = sql.simplified().toUpper();
    for (const char* start : {"CREATE DATABASE", "DROP DATABASE", "ALTER SYSTEM",
                              "CREATE TABLESPACE", "DROP TABLESPACE"})
        if (words.startsWith(QLatin1String(start)))
            return true;
    return words.contains(QLatin1String(" CONCURRENTLY"));
}

Numbered numberPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int count = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies from i up to end and moves i there, so each branch below only has to find where its
    // stretch stops.
    auto copyUntil = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'\'') {
            // Backslash escapes count only in an E'...' literal. The E must stand alone: as the
            // last letter of a longer word it is no prefix.
            const bool backslashes = i > 0 && (sql.at(i - 1) == u'E' || sql.at(i - 1) == u'e') &&
                                     (i < 2 || !isIdentifierChar(sql.at(i - 2)));
            qsizetype j = i + 1;
            while (j < n) {
                if (backslashes && sql.at(j) == u'\\') {
                    j += 2;
                } else if (sql.at(j) == u'\'') {
                    // A doubled quote is a quote inside the literal: 'it''s ?' is one literal and
                    // its question mark stays.
                    if (j + 1 < n && sql.at(j + 1) == u'\'') {
                        j += 2;
                    } else {
                        ++j;
                        break;
                    }
                } else {
                    ++j;
                }
            }
            // A backslash as the last character moves j one past the end, hence the limit.
            copyUntil(qMin(j, n));
        } else if (c == u'"') {
            // A doubled quote inside a name needs no case of its own: "a""b" is copied as two
            // names side by side, with the same text as result.
            const qsizetype end = sql.indexOf(u'"', i + 1);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'/' && next == u'*') {
            // PostgreSQL nests block comments, so the comment ends only when every opening has its
            // close.
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql.mid(j, 2) == QStringLiteral("/*")) {
                    ++depth;
                    j += 2;
                } else if (sql.mid(j, 2) == QStringLiteral("*/")) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            copyUntil(j);
        } else if (c == u'$' && (i == 0 || !isIdentifierChar(sql.at(i - 1))) &&
                   (next == u'$' || (next.isLetter() || next == u'_'))) {
            qsizetype j = i + 1;
            while (j < n && isIdentifierChar(sql.at(j)))
                ++j;
            // The tag includes both dollar signs: for $fn$ the text is copied up to and including
            // the next $fn$. A digit after the dollar sign never gets here, so $1 is copied as it
            // stands.
            if (j < n && sql.at(j) == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                copyUntil(close < 0 ? n : close + tag.size());
            } else {
                copyUntil(j);
            }
        } else if (c == u'?') {
            // "a = ? AND b = ?" becomes "a = $1 AND b = $2", with a count of 2.
            out += u'$' + QString::number(++count);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return {out.toUtf8(), count};
}

} // namespace SqlText
