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

// Reads the key that an earlier send of the receipt (its one value) wrote.
QString earlierKeySql();

// Whether a refusal says the receipt is stored already.
bool isStoredAlready(const QByteArray& sqlState, const QByteArray& constraint);

} // namespace Receipts
