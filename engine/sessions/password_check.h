// The check of a typed password against the password file raidpass.val, which other tools
// write: up to 40 bytes of plain text, compared as a string (ended by the first zero byte or
// the end of the bytes read). The file lives at <system directory>/drivers/etc/raidpass.val;
// the system directory is fixed when the program is built.
//
// The file holds the password in clear text, so it is trusted only when it is a regular file
// (not a link to one), owned by root or by the user the program runs as, that neither group
// nor others may write and others may not read. Any other file, a missing or an empty one
// gives no match. The comparison takes the same time whatever the input, and every buffer
// that held a password is wiped.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t PASSWORD_FILE_MAX_BYTES = 40;
// PCMD_CHECK_PASSWORD's 128 data bytes carry the typed password, NUL-terminated, at 64-127.
constexpr size_t PASSWORD_FIELD_OFFSET = 64;
constexpr size_t PASSWORD_FIELD_SIZE = 64;

std::string PasswordFilePath();

// The trust rule above, on the status of the opened file.
bool IsTrustedPasswordFile(const struct stat& status, uid_t runningUser);

// `field` holds `size` bytes (at most PASSWORD_FIELD_SIZE are looked at); the typed password
// must end with a zero byte inside them. 1 equal, 0 different or unterminated, -1 when the
// file is missing, unusable or memory is short.
int ReadPasswordFile(const char* field, size_t size);
// 0 when the typed password matches the password file, -1 otherwise.
int CheckPassword(const char* field, size_t size);

// Overwrites `size` bytes in a way the compiler keeps.
void WipeSecret(void* buffer, size_t size);
