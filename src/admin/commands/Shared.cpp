#include "admin/AdminSettings.h"
#include "admin/CommandLine.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

std::unique_ptr<Database> connectFor(const Call& call)
{
    return openAdminDatabase(call.option(QStringLiteral("config")));
}

QString wordTable(const QList<NewWord>& words)
{
    int width = 12;
    for (const NewWord& w : words)
        width = std::max(width, int(w.english.size()) + 2);
    QString t;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const NewWord& w = words.at(i);
        t += QStringLiteral("%1  %2%3%4\n")
                 .arg(QString::number(i + 1).rightJustified(2), w.english.leftJustified(width),
                      w.gapPattern.leftJustified(width), w.german);
    }
    return t;
}
