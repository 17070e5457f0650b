/*
 * Builds the bytes of one mail from the object's fields. toBytes() first refuses addresses, a
 * subject or an id that would break a header line, and only then joins the headers, an empty line
 * and the body. The subject travels as base64 words and the body as quoted-printable. The static
 * encoders and the address check keep no state and work without an object.
 */
#include "contact/MailMessage.h"

#include "contact/MailError.h"

#include <QLocale>
#include <QStringView>
#include <QUuid>

#include <cstdlib>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");
// "=?UTF-8?B?" and "?=" around the base64 text of an encoded word.
constexpr int EncodedWordFrame = 12;
constexpr int QpLineMax = 76;

// UTF-8 bytes that fit base64-encoded into an encoded word of at most max characters.
qsizetype bytesForWord(int max)
{
    // Base64 turns three bytes into four characters, so only whole groups count: 75 leaves 63
    // characters, 15 groups, 45 bytes; 69 leaves 57 characters, 14 groups, 42 bytes.
    return (max - EncodedWordFrame) / 4 * 3;
}

void appendQpByte(QByteArray& out, char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    // Without the unsigned cast, a byte above 0x7F could be negative and index outside the table.
    // The byte 0xC3 comes out as "=C3".
    const auto b = static_cast<unsigned char>(byte);
    out += '=';
    out += hex[b >> 4];
    out += hex[b & 0x0F];
}

} // namespace

// Gathers UTF-8 bytes until the next character would exceed the budget, then closes the word. An
// empty word takes its first character whatever the budget, so firstMax must be at least 20 to be
// sure of holding a four-byte character.
QList<QByteArray> MailMessage::encodedWords(const QString& text, int firstMax)
{
    QList<QByteArray> words;
    QByteArray chunk;
    qsizetype budget = bytesForWord(firstMax);
    const auto flush = [&] {
        words += QByteArrayLiteral("=?UTF-8?B?") + chunk.toBase64() + QByteArrayLiteral("?=");
        chunk.clear();
        budget = bytesForWord(75);
    };
    // Whole code points only, so each word decodes on its own.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            n = 2;
        const QByteArray utf8 = QStringView(text).mid(i, n).toUtf8();
        if (!chunk.isEmpty() && chunk.size() + utf8.size() > budget)
            flush();
        chunk += utf8;
        i += n;
    }
    // Empty text still gives one word with nothing between its markers.
    if (!chunk.isEmpty() || words.isEmpty())
        flush();
    return words;
}

QByteArray MailMessage::quotedPrintable(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8();
        qsizetype column = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            const auto u = static_cast<unsigned char>(c);
            const bool last = i + 1 == bytes.size();
            // Blanks stay literal except at the line's end, where transport may drop them.
            const bool literal =
                (u >= 33 && u <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            const int width = literal ? 1 : 3;
            // Room for the soft break "=" unless this is the line's last character.
            const int limit = last ? QpLineMax : QpLineMax - 1;
            // Of 80 plain letters, 75 fill the first line, "=" is its 76th character and five
            // letters follow on the next. Exactly 76 letters stay on one line, because the last
            // one needs no room for a soft break.
            if (column + width > limit) {
                out += '=';
                out += CRLF;
                column = 0;
            }
            if (literal)
                out += c;
            else
                appendQpByte(out, c);
            column += width;
        }
        // CR or LF bytes inside the line were coded as =0D and =0A above, so they cannot end it
        // early.
        out += CRLF;
    }
    return out;
}

void MailMessage::checkAddress(const QString& address, const QString& what)
{
    static const QString forbidden = QStringLiteral("<>()[],;:\\\"");
    const qsizetype at = address.indexOf(u'@');
    // Exactly one "@", with text on both sides. The loop below admits ASCII only, so toBytes()
    // loses nothing with toLatin1().
    bool ok = at > 0 && at == address.lastIndexOf(u'@') && at + 1 < address.size();
    for (const QChar c : address)
        ok = ok && c.unicode() > 0x20 && c.unicode() < 0x7F && !forbidden.contains(c);
    if (ok)
        return;
    // Both values go in with a single arg() call, so a "%1" within the address is not replaced in
    // turn.
    throw MailError(QStringLiteral("Die %1 \"%2\" ist für den Mailversand nicht verwendbar")
                        .arg(what, shownInMessage(address)));
}

QByteArray MailMessage::rfc5322Date(const QDateTime& date)
{
    // The C locale keeps day and month names English whatever the user's language.
    const QLocale c = QLocale::c();
    const int offset = date.offsetFromUtc() / 60;
    // The sign is added separately: an offset of -210 minutes gives 3 and 30, written as -0330.
    const int hours = std::abs(offset) / 60;
    const int minutes = std::abs(offset) % 60;
    return c.toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           (offset < 0 ? '-' : '+') + QByteArray::number(hours).rightJustified(2, '0') +
           QByteArray::number(minutes).rightJustified(2, '0');
}

QByteArray MailMessage::toBytes() const
{
    checkAddress(from, QStringLiteral("Absenderadresse"));
    checkAddress(to, QStringLiteral("Empfängeradresse"));
    if (subject.contains(u'\r') || subject.contains(u'\n'))
        throw MailError(QStringLiteral("Der Betreff der Mail enthält einen Zeilenumbruch"));

    // A made-up id stays in this local copy, so a second call gives the same mail a new one. The
    // check of from above guarantees the "@" that supplies the id's domain part.
    QString id = messageId;
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces) + from.mid(from.indexOf(u'@'));
    checkAddress(id, QStringLiteral("Message-ID"));

    QByteArray out;
    out += "Date: " + rfc5322Date(date) + CRLF;
    out += "From: " + from.toLatin1() + CRLF;
    out += "To: " + to.toLatin1() + CRLF;
    // The first word shares its line with "Subject: "; lines stay within 78 characters.
    out += "Subject: " + encodedWords(subject, 78 - 9).join(CRLF + ' ') + CRLF;
    out += "Message-ID: <" + id.toLatin1() + '>' + CRLF;
    out += "MIME-Version: 1.0" + CRLF;
    out += "Content-Type: text/plain; charset=UTF-8" + CRLF;
    out += "Content-Transfer-Encoding: quoted-printable" + CRLF;
    // The empty line ends the headers; a header added after it would be read as body text.
    out += CRLF;
    out += quotedPrintable(bodyLines);
    return out;
}
