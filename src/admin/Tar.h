#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct TarMember
{
    QString name; // plain file name, ASCII, at most 100 characters
    QByteArray data;
};

// A POSIX ustar archive of plain files without folders, so that it unpacks straight
// into the folder it is unpacked in ("tar -xf" there, or any archive program).
QByteArray tarArchive(const QList<TarMember>& members, const QDateTime& modified);
