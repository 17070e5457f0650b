#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The refusals of a check, sorted to the lines they name ("Zeile 3: ..."), so that a
// window shows each one next to its row. Problems that name no line stay general.
struct RowProblems
{
    QMap<int, QStringList> byLine; // line of the list -> the tool's messages
    QStringList general;

    bool isEmpty() const { return byLine.isEmpty() && general.isEmpty(); }
};

RowProblems sortProblems(const QStringList& problems);
