#include "store/Receipts.h"

namespace Receipts {

namespace {

// The receipts of the rows written, from a query of (receipt, row_id). A second
// receipt row with the same key is refused by its primary key, and with it the
// statement: both or neither are stored. The receipt's time is the server's own.
QString receiptsOf(const QString& query)
{
    return QStringLiteral("lt_receipt AS (INSERT INTO write_receipt (receipt, row_id) ") + query +
           QStringLiteral(" RETURNING 1)");
}

} // namespace

QString withReceipt(const QString& insertSql, bool prune)
{
    QString sql = QStringLiteral("WITH lt_row (row_id) AS (") + insertSql + QStringLiteral("), ") +
                  receiptsOf(QStringLiteral("SELECT ?, row_id FROM lt_row"));
    if (!prune)
        return sql + QStringLiteral(" SELECT row_id FROM lt_row");
    // Joined, so that the server runs it; its one row leaves the result as it is.
    return sql + QStringLiteral(", lt_prune AS (SELECT lt_prune_receipts() AS pruned) "
                                "SELECT row_id FROM lt_row, lt_prune");
}

QString batchWithReceipts(const QString& columns, const QString& rowPlaceholders, qsizetype rows,
                          const QString& insertSql)
{
    QString values;
    for (qsizetype i = 0; i < rows; ++i)
        values += (i == 0 ? QStringLiteral("(?::uuid, ") : QStringLiteral(", (?::uuid, ")) +
                  rowPlaceholders + QStringLiteral(", ?::integer)");
    return QStringLiteral("WITH lt_input (receipt, ") + columns +
           QStringLiteral(", ord) AS (VALUES ") + values +
           QStringLiteral("), lt_new AS MATERIALIZED (SELECT i.* FROM lt_input i WHERE NOT EXISTS "
                          "(SELECT 1 FROM write_receipt w WHERE w.receipt = i.receipt)), "
                          "lt_row (row_id) AS (") +
           insertSql + QStringLiteral("), ") +
           receiptsOf(QStringLiteral(
               "SELECT n.receipt, r.row_id "
               "FROM (SELECT receipt, row_number() OVER (ORDER BY ord) AS rn FROM lt_new) n "
               "JOIN (SELECT row_id, row_number() OVER (ORDER BY row_id) AS rn FROM lt_row) r "
               "USING (rn)")) +
           QStringLiteral(" SELECT count(*) AS written FROM lt_receipt");
}

QString earlierKeySql()
{
    return QStringLiteral("SELECT row_id FROM write_receipt WHERE receipt = ?");
}

bool isStoredAlready(const QByteArray& sqlState, const QByteArray& constraint)
{
    return sqlState == "23505" && constraint == "write_receipt_pkey";
}

} // namespace Receipts
