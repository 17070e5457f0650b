#include "store/Receipts.h"

namespace Receipts {

QString withReceipt(const QString& insertSql, bool prune)
{
    // A second receipt row with the same key is refused by its primary key, and with
    // it the row: both or neither are stored. The receipt's time is the server's own.
    QString sql = QStringLiteral("WITH lt_row AS (") + insertSql +
                  QStringLiteral("), lt_receipt AS (INSERT INTO write_receipt (receipt, row_id) "
                                 "SELECT ?, lt_row.* FROM lt_row)");
    if (!prune)
        return sql + QStringLiteral(" SELECT lt_row.* FROM lt_row");
    // Joined, so that the server runs it; its one row leaves the result as it is.
    return sql + QStringLiteral(", lt_prune AS (SELECT lt_prune_receipts() AS pruned) "
                                "SELECT lt_row.* FROM lt_row, lt_prune");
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
