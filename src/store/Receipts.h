#pragma once

#include <QByteArray>
#include <QString>

// Receipts make a write safe to send again: each write carries a receipt (a UUID
// made once per logical write), and the server stores a row in write_receipt with it
// in the same statement. A second send with the same receipt is refused by the
// receipt's key, and the row written the first time is looked up instead.
namespace Receipts {

// How long a receipt is kept: longer than any record may wait on a pupil's computer
// before it is sent (a school year, holidays included).
constexpr int KeepDays = 400;

// insertSql, one "INSERT ... RETURNING <key column>", together with its receipt row
// in one statement; the receipt is taken as one more value after insertSql's own.
// With prune, the statement also removes a small batch of receipts older than
// KeepDays, through the server function lt_prune_receipts (it runs with its owner's
// rights, so the program itself needs no right to delete receipts).
QString withReceipt(const QString& insertSql, bool prune);

// A batch of rows, each with its receipt, in one statement. The input is a VALUES list
// of rows (receipt, columns..., ord): rowPlaceholders are one row's placeholders
// after its receipt and before its ordinal, e.g. "?::integer, ?::text". insertSql
// reads the rows whose receipts are new from lt_new (columns, in ord order) and ends
// in "RETURNING <key column>"; keys from an identity column come in list order, so
// the n-th new key belongs to the n-th new row. A receipt stored already means an
// earlier send of that row arrived: the row is not written again, so the statement
// as a whole may be sent again. The statement's one row says how many were written.
QString batchWithReceipts(const QString& columns, const QString& rowPlaceholders, qsizetype rows,
                          const QString& insertSql);

// Reads the key that an earlier send of the receipt (its one value) wrote.
QString earlierKeySql();

// Whether a refusal says the receipt is stored already.
bool isStoredAlready(const QByteArray& sqlState, const QByteArray& constraint);

} // namespace Receipts
