/*
 * Both generators draw each sign independently and evenly through randomFrom, so signs may repeat
 * and two calls may give the same text; keeping codes unique is the caller's task.
 */
#include "admin/Readable.h"

#include <QRandomGenerator>

namespace {

QString randomFrom(const QString& alphabet, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())));
    return text;
}

} // namespace

QString codeAlphabet()
{
    return QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
}

QString randomExerciseCode()
{
    return randomFrom(codeAlphabet(), 5);
}

QString randomPassword()
{
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    return randomFrom(alphabet, 4) + u'-' + randomFrom(alphabet, 4);
}
