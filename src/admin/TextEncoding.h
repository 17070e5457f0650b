#pragma once

#include <QByteArray>
#include <QString>

// The text of a list file as spreadsheets save it: UTF-8 (with or without BOM), or
// Windows-1252, the default of German Excel and LibreOffice, which is converted.
struct DecodedText
{
    enum class Encoding
    {
        Utf8,
        Windows1252
    };
    QString text; // without a BOM
    Encoding encoding = Encoding::Utf8;
};

// Decodes the bytes of a list. Throws InputRejected, naming the line and the fix, for
// a file that is neither: UTF-16 or UTF-32 ("Unicode-Text"), NUL bytes, bytes that
// Windows-1252 does not define, or letters that only another code page gives (the
// DOS or Mac code page's "ä" read as Windows-1252 is a „ between two letters).
DecodedText decodeListText(const QByteArray& bytes);

// Windows-1252 as Unicode; undefined bytes become U+FFFD.
QString fromWindows1252(const QByteArray& bytes);

// The German notice that a file was converted, or an empty text for UTF-8.
QString encodingNotice(DecodedText::Encoding encoding);
