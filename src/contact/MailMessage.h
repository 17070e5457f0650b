#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One plain-text mail as it goes over the wire: headers and a UTF-8 body in
// quoted-printable, every line ended by CRLF, nothing but ASCII. Header values
// are checked, so no value can start another header; the body lines may hold
// anything. Throws MailError for a value that cannot go into a header.
class MailMessage
{
public:
    QString from;          // sender address (addr-spec)
    QString to;            // the one recipient address (addr-spec)
    QString subject;       // any text without line breaks; sent as encoded words
    QStringList bodyLines; // the body, line by line
    QDateTime date = QDateTime::currentDateTime();
    QString messageId; // without angle brackets; made up when empty

    QByteArray toBytes() const;

    // RFC 2047 encoded words ("=?UTF-8?B?...?=") for text, none longer than 75
    // characters and the first no longer than firstMax; no character is split
    // between two words.
    static QList<QByteArray> encodedWords(const QString& text, int firstMax = 75);
    // The lines as a quoted-printable body: every output line at most 76
    // characters, soft breaks where needed, CRLF after each line.
    static QByteArray quotedPrintable(const QStringList& lines);
    // Throws MailError unless address is a plain addr-spec (local@domain, printable
    // ASCII, no blanks, brackets, commas or other list and comment characters).
    static void checkAddress(const QString& address, const QString& what);
    // The date as RFC 5322 wants it, e.g. "Mon, 05 Jan 2015 09:07:00 +0100".
    static QByteArray rfc5322Date(const QDateTime& date);
};
