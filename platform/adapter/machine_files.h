// The files of a machine directory, as the machine reads and writes them: read whole but
// bounded, never through a symbolic link inside the directory, replaced atomically through
// temporaries of their own (unique names made with O_EXCL, never an existing file), and the
// state files sealed with a last line that proves them whole.
#pragma once

#include <cstddef>
#include <string>

namespace adapter {

// machine.txt and the state files are small; anything larger is not one of them.
constexpr size_t kMaximumTextFileBytes = 1u << 20;

// Reads the regular file at `path`, of at most `limit` bytes. With followLinks false a
// symbolic link is refused. *missing (when given) tells that there is no file at all.
bool ReadTextFile(const std::string& path, size_t limit, bool followLinks, std::string* text, std::string* error,
                  bool* missing = nullptr);

// Writes `text` to `path` through a new temporary beside it, fsync and a rename, so that a
// reader sees the old or the new content and never a part.
bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error);
// The same for a file that must not exist yet: false, with *exists set, when it does.
bool CreateFileAtomically(const std::string& path, const std::string& text, std::string* error, bool* exists);

// A state file ends with "end <bytes before this line> <their CRC-32 in hex>"; a file cut
// short or changed does not unseal. *body is the text before the end line.
std::string SealState(const std::string& body);
bool UnsealState(const std::string& file, std::string* body, std::string* why);
uint32_t Crc32(const std::string& bytes);

// The directory open at `fd` belongs to the user and nobody else may write in it.
bool CheckPrivateDirectory(int fd, const std::string& path, std::string* error);

// Whether `name` is one of the temporaries the machine writes through (".<file>.XXXXXX.tmp").
bool IsTemporaryName(const std::string& name);
// Removes the temporaries a process left in the directory at `fd` when it ended while writing.
// Only for the holder of the directory's lock.
void RemoveStaleTemporaries(int fd);
// Makes a new temporary for `name` in the directory at `directoryFd` (O_EXCL, no link
// followed, open for reading and writing, mode 0644 less the umask): its descriptor, its name in *temporary; -1 on failure.
int CreateTemporary(int directoryFd, const std::string& name, std::string* temporary);

}  // namespace adapter
