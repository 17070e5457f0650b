/*
 * Decodes the bytes of a word list as UTF-8 or, failing that, as Windows-1252, and refuses what
 * fits neither. decodeListText first rules out UTF-16, then uses firstInvalidUtf8Line to choose
 * between the two. Since nearly any bytes can be read as Windows-1252, that result is searched for
 * traces of other code pages before it is accepted. Refusals name a line and tell the user how to
 * save the list as UTF-8.
 */
#include "admin/TextEncoding.h"

#include "admin/AdminError.h"

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 where it defines none.
constexpr char16_t High1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const QString SaveAsUtf8 = QStringLiteral(
    "Bitte in der Tabellenkalkulation als „CSV UTF-8 (durch Trennzeichen getrennt)“ "
    "(Excel) bzw. „Text CSV“ mit Zeichensatz „Unicode (UTF-8)“ (LibreOffice) speichern.");

// Line (1-based) of the first byte that is not valid UTF-8, or 0 when all are.
int firstInvalidUtf8Line(const QByteArray& bytes)
{
    int line = 1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '\n')
            ++line;
        // follow is the number of continuation bytes the lead byte announces, min the smallest
        // character that needs a sequence of that length.
        int follow = 0;
        unsigned int min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            min = 0x10000;
        } else {
            // A continuation byte without a lead byte, or a byte from 0xF8 up, cannot start a
            // character.
            return line;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. For C3 BC, 3 is shifted by six bits and joined with 0x3C, which gives
        // 0xFC, "ü".
        unsigned int code = c & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return line;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Refuses characters written longer than necessary, such as C0 AF for "/" (0x2F is below
        // 0x80), values beyond Unicode, and surrogates.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return line;
        i += follow + 1;
    }
    return 0;
}

int lineOf(const QString& text, qsizetype index)
{
    return int(text.left(index).count(u'\n')) + 1;
}

// Signs and punctuation that Windows-1252 gives for the umlauts of the DOS (850) and
// Mac code pages; between two letters they are a misread letter, not a sign.
bool misreadLetter(QChar c)
{
    static const QString signs = QStringLiteral("€‚ƒ„…†‡ˆ‰‹“”•–—˜™›§¤¦¨¬¯±¶¸×÷");
    return signs.contains(c);
}

} // namespace

// Outside 0x80 to 0x9F the byte value is the character itself, so 0xE4 becomes "ä". Each byte
// gives one character, and undefined bytes become U+FFFD, which decodeListText looks for.
QString fromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c >= 0x80 && c < 0xA0)
            text += QChar(High1252[c - 0x80] ? High1252[c - 0x80] : char16_t(0xFFFD));
        else
            text += QChar(char16_t(c));
    }
    return text;
}

QString encodingNotice(DecodedText::Encoding encoding)
{
    if (encoding == DecodedText::Encoding::Utf8)
        return {};
    return QStringLiteral("Hinweis: Die Datei ist in Windows-1252 gespeichert (Standard von Excel "
                          "und LibreOffice) und wurde nach UTF-8 umgewandelt. Bitte die Wörter "
                          "unten auf Umlaute prüfen.");
}

DecodedText decodeListText(const QByteArray& bytes)
{
    // Must come before the UTF-8 check, because NUL bytes are valid UTF-8. In UTF-16 without a
    // byte order mark, plain Latin letters have a NUL as every second byte, so the first 4096
    // bytes are searched for one.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.left(4096).contains('\0'))
        throw InputRejected(
            QStringLiteral("Zeile 1: Die Datei ist als „Unicode-Text“ (UTF-16) gespeichert. ") +
            SaveAsUtf8);
    DecodedText decoded;
    // Checked separately because QString::fromUtf8 replaces invalid bytes without reporting them.
    const int badLine = firstInvalidUtf8Line(bytes);
    if (badLine == 0) {
        decoded.text = QString::fromUtf8(bytes);
        // A byte order mark left in the text would become part of the first cell.
        if (decoded.text.startsWith(QChar(0xFEFF)))
            decoded.text.remove(0, 1);
        return decoded;
    }
    decoded.encoding = DecodedText::Encoding::Windows1252;
    decoded.text = fromWindows1252(bytes);
    const QString& t = decoded.text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        const bool undefined = c == QChar(0xFFFD);
        // "Mädchen" from DOS 850 arrives as "M„dchen" and is refused, while a quotation mark
        // beside a blank or at either end of the text passes.
        const bool misread = !undefined && i > 0 && i + 1 < t.size() && misreadLetter(c) &&
                             t.at(i - 1).isLetter() && t.at(i + 1).isLetter();
        if (undefined || misread)
            throw InputRejected(
                QStringLiteral("Zeile %1: Die Datei ist weder in UTF-8 noch in Windows-1252 "
                               "gespeichert (vermutlich ein DOS- oder Mac-Zeichensatz). ")
                    .arg(lineOf(t, i)) +
                SaveAsUtf8);
    }
    return decoded;
}
