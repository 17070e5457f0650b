/*
 * Turns an XML settings file into an AppSettings. readSettings collects the root's child elements
 * into a map in a single pass, and readConfig then takes values out of it, through required where
 * a value must exist and through optional where a default may stand. The map is complete before
 * any setting is looked up, so malformed XML is reported ahead of a missing setting. parsePort and
 * isLocalMode interpret text that readConfig passes on unconverted.
 */
#include "core/ConfigReader.h"

#include "core/Text.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// A configuration is a handful of short lines; anything far larger is not one.
constexpr qint64 MaxConfigBytes = 1024 * 1024;

struct Setting
{
    QString text;
    // An element that contains other elements is not plain text: required rejects it, optional
    // ignores it.
    bool hasChildren = false;
};

QHash<QString, Setting> readSettings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                           .arg(path, file.errorString()));
    if (file.size() > MaxConfigBytes)
        throw XmlError(QStringLiteral("Die Datei %1 ist zu groß").arg(path));

    QHash<QString, Setting> settings;
    QXmlStreamReader xml(&file);
    int depth = 0;
    QString current; // name of the root child being read, empty when not a new one
    Setting value;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // Depth 1 is the root, 2 a setting, anything deeper is nested inside a setting. When
            // DBHost appears twice, the second finds its name in the map, current stays empty and
            // its content is dropped. An empty first element claims the name too, so a later
            // filled one does not replace it.
            if (depth == 2) {
                const QString name = xml.name().toString();
                current = settings.contains(name) ? QString() : name;
                value = Setting();
            } else if (depth > 2 && !current.isEmpty()) {
                value.hasChildren = true;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && !current.isEmpty()) {
                settings.insert(current, value);
                current.clear();
            }
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one element's text in several pieces, so they are appended.
            // Text between settings arrives at depth 1 and is skipped.
            if (depth == 2 && !current.isEmpty())
                value.text += xml.text();
            break;
        default:
            break;
        }
    }
    // The loop also ends on a parse error, so only this check keeps a half-filled map from being
    // returned.
    if (xml.hasError())
        throw XmlError(QStringLiteral("Die Datei %1 ist kein gültiges XML: %2 (Zeile %3)")
                           .arg(path, xml.errorString())
                           .arg(xml.lineNumber()));
    return settings;
}

QString required(const QHash<QString, Setting>& settings, const QString& name)
{
    const auto it = settings.constFind(name);
    // Nothing is trimmed here: a value of one blank counts as present.
    if (it == settings.cend() || it->hasChildren || it->text.isEmpty())
        throw ConfigInvalid(QStringLiteral("Einstellung %1 fehlt").arg(name));
    return it->text;
}

// Leaves target untouched unless there is usable text, so whatever the caller put there beforehand
// is the default.
void optional(const QHash<QString, Setting>& settings, const QString& name, QString& target)
{
    const auto it = settings.constFind(name);
    if (it != settings.cend() && !it->hasChildren && !it->text.isEmpty())
        target = it->text;
}

} // namespace

AppSettings readConfig(const QString& path)
{
    const QHash<QString, Setting> settings = readSettings(path);
    AppSettings config;
    config.strXMLPath = path;
    config.strDBServer = required(settings, QStringLiteral("DBHost"));
    config.strDBPort = required(settings, QStringLiteral("DBPort"));
    config.strDBMode = required(settings, QStringLiteral("DBMode"));
    // Only its presence is checked; the value is not kept.
    required(settings, QStringLiteral("AppPath"));

    optional(settings, QStringLiteral("DBUser"), config.strDBUser);
    optional(settings, QStringLiteral("DBName"), config.strDBName);
    optional(settings, QStringLiteral("DBPass"), config.strDBPass);
    optional(settings, QStringLiteral("DBSSLMode"), config.DBSSLMode);
    optional(settings, QStringLiteral("DBSSLRootCert"), config.DBSSLRootCert);
    QString timeout;
    optional(settings, QStringLiteral("DBTimeout"), timeout);
    if (!timeout.isEmpty()) {
        bool ok = false;
        // " 30 " gives 30, while "0", "5000" and "10s" leave the default of 10.
        const int seconds = timeout.trimmed().toInt(&ok);
        // Anything but a positive number of seconds, up to an hour, keeps the default:
        // no value may turn the deadline off.
        if (ok && seconds > 0 && seconds <= 3600)
            config.DBTimeout = seconds;
    }
    optional(settings, QStringLiteral("DBPooler"), config.DBPooler);
    optional(settings, QStringLiteral("DBLoginName"), config.DBLoginName);
    optional(settings, QStringLiteral("SMTPHost"), config.SMTPHost);
    QString smtpPort;
    optional(settings, QStringLiteral("SMTPPort"), smtpPort);
    // A missing or empty port keeps 25. "abc" becomes 0, but 70000 converts and is passed on as it
    // is, since no range is checked here.
    if (!smtpPort.isEmpty()) {
        bool ok = false;
        const int port = smtpPort.trimmed().toInt(&ok);
        config.SMTPPort = ok ? port : 0; // an unusable port makes the send fail, not guess
    }
    optional(settings, QStringLiteral("SMTPUser"), config.SMTPUser);
    optional(settings, QStringLiteral("SMTPPass"), config.SMTPPass);
    optional(settings, QStringLiteral("MailFrom"), config.MailFrom);
    optional(settings, QStringLiteral("MailTo"), config.MailTo);
    optional(settings, QStringLiteral("VerifyBaseURL"), config.VerifyBaseURL);
    optional(settings, QStringLiteral("DemoUser"), config.DemoUser);
    optional(settings, QStringLiteral("DemoPass"), config.DemoPass);
    return config;
}

int parsePort(const QString& text)
{
    // \A and \z: "$" would also match before a final line feed.
    static const QRegularExpression plainNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    // toInt alone would accept surrounding blanks, which the pattern refuses: "5432" and "+5432"
    // give 5432, " 5432" throws. Digits too large for an int fail in toInt. The sign and range of
    // the result are left to the caller.
    if (!ok || !plainNumber.match(text).hasMatch())
        throw ConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    return port;
}

bool isLocalMode(const QString& mode)
{
    return trimControls(mode) == QStringLiteral("local");
}
