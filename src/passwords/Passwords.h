#pragma once

#include <QString>

// Account passwords. The set-up form stores an Argon2id hash string; rows that the
// administration tools wrote keep their password in the clear.

// Argon2id hash string of the password (libsodium's format, "$argon2id$..."), made
// with 19 MiB of memory and two passes. Throws LtError when the hash cannot be made.
QString hashPassword(const QString& password);

// True when a stored usr_password admits the typed password: a value in the hash
// format must verify against it (the hash text itself is no password); any other
// value must equal it exactly. An empty stored value never admits.
bool passwordMatches(const QString& stored, const QString& typed);
