#pragma once

#include <QString>

class Database;
struct AccountInfo;

// A new readable password for the account, with its card: the card is written into
// folder (made when missing; readable by the owner only) before the commit, so the password is
// never only in memory. cardFile gets the card's path. A change whose COMMIT answer was lost keeps
// its card, which may hold the only copy of a stored password; any other failure removes it.
QString resetPasswordWithCard(Database& db, const AccountInfo& account, const QString& folder,
                              QString* cardFile);
