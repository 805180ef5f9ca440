#pragma once

#include <QString>

// Staff and settings passwords are kept in the options table as argon2id hashes, never in the clear.
namespace osmira::passwords {

// An argon2id hash string of the password (libsodium's crypto_pwhash_str format).
QString hash(const QString& password);

// True when the typed text is the password the stored hash was made from, letter case and spaces
// counting. An empty or malformed stored value verifies nothing.
bool verify(const QString& storedHash, const QString& typed);

// True when the stored value looks like a hash this module made.
bool isHash(const QString& stored);

} // namespace osmira::passwords
