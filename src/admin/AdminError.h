#pragma once

#include "errors/LtError.h"

#include <QStringList>

// Input that the administration tool refuses: one German message per problem, each
// naming its line or field. Nothing has been written when it is thrown.
class InputRejected : public LtError
{
public:
    explicit InputRejected(QStringList problems)
        : LtError(problems.join(u'\n')), m_problems(std::move(problems))
    {
    }
    explicit InputRejected(const QString& problem) : InputRejected(QStringList{problem}) {}

    const QStringList& problems() const { return m_problems; }
    QString className() const override { return QStringLiteral("InputRejected"); }

private:
    QStringList m_problems;
};
