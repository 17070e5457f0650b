#pragma once

#include <QByteArray>
#include <QString>

// The program writes its statements with "?" for each value; the server wants $1, $2, ...
// These read the text only, never the server.
namespace SqlText {

struct Numbered
{
    QByteArray sql; // UTF-8, each "?" replaced by its $n
    int placeholders = 0;
};

// Replaces each "?" outside literals, quoted names, dollar quotes and comments by
// $1, $2, ... in order.
Numbered numberPlaceholders(const QString& sql);

// The statement's first word in upper case, blanks, brackets and comments before it
// skipped: "BEGIN", "COMMIT", "INSERT", ...
QString leadingKeyword(const QString& sql);

// Whether the statement with this first word starts, or ends, an explicit transaction.
bool opensTransaction(const QString& keyword);
bool commitsTransaction(const QString& keyword);
bool abortsTransaction(const QString& keyword);

// Whether the server refuses the statement inside a transaction block (CREATE
// DATABASE, VACUUM, ... CONCURRENTLY): it must go alone, without settings beside it.
bool standsAlone(const QString& sql);

} // namespace SqlText
