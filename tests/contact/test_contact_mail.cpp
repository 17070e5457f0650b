// Building the contact mail: encoded subject, quoted-printable body, headers,
// values that must never reach a header, and the server address.
#include "contact/MailError.h"
#include "contact/MailMessage.h"
#include "contact/SmtpClient.h"

#include <QStringDecoder>
#include <QTest>
#include <QTimeZone>

namespace {

// Checks the mail text that MailMessage produces and the address that SmtpClient derives from a
// host and a port. The helpers in the unnamed namespace undo the encodings on their own, so the
// tests compare decoded text with the input instead of trusting the encoder twice. Each data slot
// fills the rows for the test slot of the same name, and sample() supplies a complete, valid mail
// that single tests then change. Values that cannot stand in a header or an address must end in a
// MailError.
const QByteArray CRLF = QByteArrayLiteral("\r\n");

// The UTF-8 bytes behind one "=?UTF-8?B?...?=" word, or a null array when it is not one.
QByteArray wordBytes(const QByteArray& word)
{
    // The prefix is 10 characters and the closing "?=" is 2. In "=?UTF-8?B?SGVsbG8=?=", 20
    // characters long, mid(10, 8) leaves "SGVsbG8=", which decodes to "Hello".
    const QByteArray head = QByteArrayLiteral("=?UTF-8?B?");
    if (!word.startsWith(head) || !word.endsWith("?="))
        return {};
    return QByteArray::fromBase64(word.mid(head.size(), word.size() - head.size() - 2));
}

bool isValidUtf8(const QByteArray& bytes)
{
    // A new decoder for each call carries no state over from the word before, so a word that
    // begins with the tail of a split letter counts as an error. The search for the replacement
    // character is a second check on the decoded text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError() && !text.contains(QChar::ReplacementCharacter);
}

// Reads a quoted-printable body back into its lines.
QStringList decodeQuotedPrintable(const QByteArray& body)
{
    // Physical lines are joined in "line" until one ends without a soft break; only then is a text
    // line complete.
    QStringList lines;
    QByteArray line;
    const QList<QByteArray> physical = body.split('\n');
    // Splitting "a\r\n" at LF gives "a\r" and an empty last piece, so the loop stops one short of
    // the end.
    for (qsizetype i = 0; i + 1 < physical.size(); ++i) { // the body ends with CRLF
        QByteArray p = physical.at(i);
        p.chop(1); // the CR
        // This has to be looked at before decoding: a literal equals sign at the end arrives as
        // "=3D" and ends in D, while a bare "=" at the end means that the text line goes on.
        const bool soft = p.endsWith('=');
        if (soft)
            p.chop(1);
        for (qsizetype k = 0; k < p.size(); ++k) {
            if (p.at(k) == '=') {
                // For "=3D" the two digits give 0x3D, the equals sign. Adding 2 to k here and 1 in
                // the loop header skips the three characters read.
                line += char(p.mid(k + 1, 2).toInt(nullptr, 16));
                k += 2;
            } else {
                line += p.at(k);
            }
        }
        if (!soft) {
            // UTF-8 is decoded only once the text line is whole, because a soft break may fall
            // between the bytes of one letter.
            lines += QString::fromUtf8(line);
            line.clear();
        }
    }
    return lines;
}

MailMessage sample()
{
    // The fixed date and Message-ID make repeated calls give equal mails, which headers() relies
    // on when it compares against a second and third sample().
    MailMessage mail;
    mail.from = QStringLiteral("lingotak@example.org");
    mail.to = QStringLiteral("info@example.org");
    mail.subject = QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular");
    mail.bodyLines = {QStringLiteral("Grüße"), QStringLiteral("zwei")};
    // The offset is 3600 seconds east of UTC, which headers() expects to see as +0100.
    mail.date = QDateTime(QDate(2015, 1, 5), QTime(9, 7, 0), QTimeZone(3600));
    mail.messageId = QStringLiteral("1234@example.org");
    return mail;
}

} // namespace

class ContactMailTest : public QObject
{
    Q_OBJECT

private slots:
    void subjectWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("the contact subject")
            << QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular");
        QTest::addRow("plain ascii") << QStringLiteral("Hello");
        QTest::addRow("empty") << QString();
        QTest::addRow("umlauts only") << QString(200, QChar(0x00FC));
        QTest::addRow("three-byte letters") << QString(100, QChar(0x20AC));
        // One "a😀" is 5 bytes of UTF-8. A word of 69 characters has 57 left for Base64, that is 14
        // groups or 42 bytes, so cutting simply by size would split the ninth pair inside its
        // emoji.
        QTest::addRow("surrogate pairs") << QStringLiteral("a😀").repeated(40);
        QTest::addRow("mixed long") << QStringLiteral("Größe „Maß“ – €5, ").repeated(12);
    }

    // Words of at most 75 characters (the first fits beside "Subject: "), each one
    // whole UTF-8 on its own, together exactly the text.
    void subjectWords()
    {
        QFETCH(QString, text);
        // "Subject: " takes 9 characters, and 9 + 69 = 78 is the line length that headers()
        // allows.
        const QList<QByteArray> words = MailMessage::encodedWords(text, 69);
        QVERIFY(!words.isEmpty());
        QByteArray all;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QByteArray& w = words.at(i);
            QVERIFY2(w.size() <= (i == 0 ? 69 : 75), w.constData());
            const QByteArray bytes = wordBytes(w);
            // The test is for null and not for empty, since the word for an empty text rightly
            // decodes to no bytes.
            QVERIFY2(!bytes.isNull(), w.constData());
            QVERIFY2(isValidUtf8(bytes), w.constData());
            all += bytes;
        }
        // The pieces are joined as bytes with nothing between them, so a lost, doubled or
        // reordered piece shows up here.
        QCOMPARE(QString::fromUtf8(all), text);
    }

    void body_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addRow("the five lines") << QStringList{
            QStringLiteral("Infoanfrage über die Demoversion des Lingotaks"),
            QStringLiteral("Datum: 2015-01-05"), QStringLiteral("Kunde: Jürgen \"Jo\" O'Neil"),
            QStringLiteral("EMail: jo@example.org"), QStringLiteral("Text: ")};
        // Blanks and tabs at a line end may be stripped in transport, so they have to be escaped
        // there and still come back.
        QTest::addRow("blanks at the ends")
            << QStringList{QStringLiteral("  a  "), QStringLiteral("\tb\t"), QStringLiteral(" ")};
        QTest::addRow("equals signs")
            << QStringList{QStringLiteral("a=b"), QStringLiteral("=3D="), QStringLiteral("=")};
        QTest::addRow("dots") << QStringList{QStringLiteral("."), QStringLiteral(".."),
                                             QStringLiteral(".Punkt")};
        QTest::addRow("empty lines") << QStringList{QString(), QStringLiteral("x"), QString()};
        // Neither character may be taken for an ordinary blank or a line end; the row must come
        // back as one line.
        QTest::addRow("no-break space and line separator")
            << QStringList{QStringLiteral("a\u00A0b\u2028c")};
        // The CR and LF here are content of a single line. Written raw they would break it into
        // several, so they must be escaped like the 0x01.
        QTest::addRow("control characters") << QStringList{QStringLiteral("a\rb\nc\x01")};
        QTest::addRow("long ascii") << QStringList{QStringLiteral("x").repeated(1000)};
        QTest::addRow("long umlauts") << QStringList{QStringLiteral("ä").repeated(500)};
        // These rows sit at the 76 character limit. 75 letters and an equals sign are 76
        // characters of text but 78 once the sign is "=3D", so a soft break is needed; the blank
        // at the end, as "=20", gives the same count.
        QTest::addRow("75 and 76 characters") << QStringList{
            QStringLiteral("y").repeated(75), QStringLiteral("y").repeated(76),
            QStringLiteral("y").repeated(75) + u'=', QStringLiteral("y").repeated(75) + u' '};
        QTest::addRow("emoji") << QStringList{QStringLiteral("😀").repeated(30)};
    }

    // Short plain ASCII lines with no trailing blanks, decoding to the lines given.
    void body()
    {
        QFETCH(QStringList, lines);
        const QByteArray body = MailMessage::quotedPrintable(lines);
        QVERIFY(body.endsWith(CRLF));
        // Taking off the last CRLF first avoids an empty piece at the end. The last line then has
        // no CR, which is why the loop removes one only where it finds it.
        const QList<QByteArray> physical = body.left(body.size() - 2).split('\n');
        for (QByteArray line : physical) {
            if (line.endsWith('\r'))
                line.chop(1);
            QVERIFY2(line.size() <= 76, line.constData());
            QVERIFY2(!line.endsWith(' ') && !line.endsWith('\t'), line.constData());
            // Bytes of 0x80 and above fail whether char is signed or not: as negative numbers they
            // are below 0x20, otherwise they are above 0x7E.
            for (const char c : line)
                QVERIFY2((c >= 0x20 && c < 0x7F) || c == '\t', line.constData());
        }
        // Both comparisons together prove that CR and LF occur only as pairs; a stray one of
        // either kind would upset a count.
        QCOMPARE(body.count('\r'), body.count('\n'));
        QCOMPARE(body.count('\n'), body.count(CRLF));
        QCOMPARE(decodeQuotedPrintable(body), lines);
    }

    void headers()
    {
        const QByteArray message = sample().toBytes();
        // The first empty line ends the headers. Later ones could belong to the body, so the
        // search runs from the front.
        const qsizetype split = message.indexOf(CRLF + CRLF);
        QVERIFY(split > 0);
        QCOMPARE(message.count('\n'), message.count(CRLF));
        for (const char c : message)
            QVERIFY(c > 0 && c < 0x7F);

        // Unfold and index the header block; every name once, every line short.
        QMap<QByteArray, QByteArray> fields;
        QByteArray last;
        for (const QByteArray& line : message.left(split).split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            QVERIFY2(l.size() <= 78, l.constData());
            if (l.startsWith(' ')) {
                // The leading blank of a folded line is kept, as it is what separates the encoded
                // words when the subject is split further down.
                fields[last] += l;
                continue;
            }
            last = l.left(l.indexOf(':'));
            QVERIFY2(!fields.contains(last), last.constData());
            // The 2 skips the colon and the blank after the name.
            fields[last] = l.mid(last.size() + 2);
        }
        // QMap returns its keys sorted, so this fixes which headers exist but not their order in
        // the mail.
        QCOMPARE(fields.keys(),
                 (QList<QByteArray>{"Content-Transfer-Encoding", "Content-Type", "Date", "From",
                                    "MIME-Version", "Message-ID", "Subject", "To"}));
        QCOMPARE(fields["Date"], "Mon, 05 Jan 2015 09:07:00 +0100");
        QCOMPARE(fields["From"], "lingotak@example.org");
        QCOMPARE(fields["To"], "info@example.org");
        QCOMPARE(fields["Message-ID"], "<1234@example.org>");
        QCOMPARE(fields["MIME-Version"], "1.0");
        QCOMPARE(fields["Content-Type"], "text/plain; charset=UTF-8");
        QCOMPARE(fields["Content-Transfer-Encoding"], "quoted-printable");
        QByteArray subject;
        // The blanks between encoded words are folding and not text, so they are dropped and the
        // decoded bytes joined directly.
        for (const QByteArray& word : fields["Subject"].split(' '))
            subject += wordBytes(word);
        QCOMPARE(QString::fromUtf8(subject), sample().subject);
        // The 4 steps over the two line ends between headers and body.
        QCOMPARE(message.mid(split + 4), MailMessage::quotedPrintable(sample().bodyLines));
    }

    void dateAndMessageId_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("UTC") << 0 << QByteArray("Mon, 05 Jan 2015 09:07:00 +0000");
        QTest::addRow("summer time") << 7200 << QByteArray("Mon, 05 Jan 2015 09:07:00 +0200");
        // The offset is -12600 seconds. The sign applies to hours and minutes together, so -0330
        // is right and a result rounded down to -04 something would not be.
        QTest::addRow("west, half hour")
            << -(3 * 3600 + 1800) << QByteArray("Mon, 05 Jan 2015 09:07:00 -0330");
    }

    // English names and a numeric zone whatever the locale; a fresh Message-ID per mail.
    void dateAndMessageId()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        // With German as the default, a day name taken from the locale would no longer be "Mon".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QDateTime date(QDate(2015, 1, 5), QTime(9, 7, 0), QTimeZone(offset));
        QCOMPARE(MailMessage::rfc5322Date(date), expected);

        MailMessage a = sample();
        // With no Message-ID given, toBytes() has to make one. Both mails are otherwise equal, so
        // the IDs cannot differ merely because the contents do.
        a.messageId.clear();
        MailMessage b = a;
        const auto id = [](const QByteArray& m) {
            // The text searched for is 15 characters long, so "at" points just behind the opening
            // bracket.
            const qsizetype at = m.indexOf("\r\nMessage-ID: <") + 15;
            return m.mid(at, m.indexOf('>', at) - at);
        };
        const QByteArray idA = id(a.toBytes());
        // "@example.org" is 12 characters, so more than 20 asks for at least 9 in front of it.
        QVERIFY2(idA.endsWith("@example.org") && idA.size() > 20, idA.constData());
        QVERIFY(idA != id(b.toBytes()));
    }

    void rejectsUnsafeHeaderValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        const QString f = QStringLiteral("from"), t = QStringLiteral("to"),
                      s = QStringLiteral("subject");
        QTest::addRow("CRLF and Bcc in recipient")
            << t << QStringLiteral("info@example.org\r\nBcc: x@evil.example");
        QTest::addRow("LF in recipient")
            << t << QStringLiteral("info@example.org\nBcc: x@evil.example");
        QTest::addRow("CR in sender")
            << f << QStringLiteral("a@example.org\rRCPT TO:<x@evil.example>");
        QTest::addRow("second recipient")
            << t << QStringLiteral("info@example.org, x@evil.example");
        // Only a bare address is accepted, not the form with a display name.
        QTest::addRow("name and brackets") << t << QStringLiteral("Info <info@example.org>");
        QTest::addRow("empty recipient") << t << QString();
        QTest::addRow("empty sender") << f << QString();
        QTest::addRow("blank inside") << f << QStringLiteral("a b@example.org");
        QTest::addRow("no at sign") << t << QStringLiteral("example.org");
        QTest::addRow("two at signs") << t << QStringLiteral("a@b@example.org");
        QTest::addRow("non-ascii") << t << QStringLiteral("jö@example.org");
        QTest::addRow("CRLF in subject") << s << QStringLiteral("Hallo\r\nBcc: x@evil.example");
        QTest::addRow("LF in subject") << s << QStringLiteral("Hallo\nBcc: x@evil.example");
    }

    void rejectsUnsafeHeaderValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        // The sample is valid and just one field is replaced, so the exception comes from that
        // value.
        MailMessage mail = sample();
        (field == u"from" ? mail.from : field == u"to" ? mail.to : mail.subject) = value;
        QVERIFY_THROWS_EXCEPTION(MailError, mail.toBytes());
        // send() gets the addresses separately from the mail text, so it must refuse them itself
        // and cannot count on toBytes() having run. The subject is not among its arguments.
        if (field != u"subject") {
            SmtpClient client;
            client.host = QStringLiteral("127.0.0.1");
            QVERIFY_THROWS_EXCEPTION(MailError, client.send(mail.from, mail.to, "x\r\n"));
        }
    }

    void serverUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("url");
        QTest::addRow("submission") << QStringLiteral("mail.example.org") << 587
                                    << QByteArray("smtp://mail.example.org:587");
        QTest::addRow("plain 25") << QStringLiteral("mail.example.org") << 25
                                  << QByteArray("smtp://mail.example.org:25");
        // Port 465 speaks TLS from the first byte and gets the scheme smtps; the other valid rows
        // get smtp.
        QTest::addRow("implicit TLS") << QStringLiteral("mail.example.org") << 465
                                      << QByteArray("smtps://mail.example.org:465");
        QTest::addRow("IPv4") << QStringLiteral("127.0.0.1") << 2525
                              << QByteArray("smtp://127.0.0.1:2525");
        // The brackets keep the colons of the address apart from the one before the port.
        QTest::addRow("IPv6") << QStringLiteral("::1") << 25 << QByteArray("smtp://[::1]:25");
        // From this row on, a null URL stands for "must throw"; serverUrl() branches on it.
        QTest::addRow("empty host") << QString() << 25 << QByteArray();
        QTest::addRow("path in host") << QStringLiteral("mail.example.org/x") << 25 << QByteArray();
        QTest::addRow("user in host") << QStringLiteral("u@mail.example.org") << 25 << QByteArray();
        QTest::addRow("line break in host")
            << QStringLiteral("mail.example.org\r\n") << 25 << QByteArray();
        QTest::addRow("port 0 (unusable in config.xml)")
            << QStringLiteral("mail.example.org") << 0 << QByteArray();
        // 70000 is above 65535, the highest TCP port.
        QTest::addRow("port too large")
            << QStringLiteral("mail.example.org") << 70000 << QByteArray();
    }

    void serverUrl()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QByteArray, url);
        if (url.isNull())
            QVERIFY_THROWS_EXCEPTION(MailError, SmtpClient::url(host, port));
        else
            QCOMPARE(SmtpClient::url(host, port), url);
    }
};

QTEST_GUILESS_MAIN(ContactMailTest)
#include "test_contact_mail.moc"
