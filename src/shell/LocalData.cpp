/*
 * Builds a folder name from the cleaned host name and up to 16 hex digits of the machine id, which
 * is left out when it has none.
 */
#include "shell/LocalData.h"

#include <QSysInfo>

QString computerTag(const QString& hostName, const QByteArray& machineId)
{
    QString tag;
    for (const QChar c : hostName) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
        tag += safe ? c : QChar(u'_');
    }
    // Keeps the tag from being empty, "." or "..", or a hidden name: ".lan" becomes "host.lan".
    if (tag.isEmpty() || tag.startsWith(u'.'))
        tag.prepend(QStringLiteral("host"));
    QString id;
    for (const char c : machineId) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            id += QChar::fromLatin1(c).toLower();
        if (id.size() == 16)
            break;
    }
    if (!id.isEmpty())
        tag += u'-' + id;
    return tag;
}

QString computerTag()
{
    return computerTag(QSysInfo::machineHostName(), machineId());
}
