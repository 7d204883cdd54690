// The reader of the screen file RAIDSCRN.DAT: header, inodes, objects, directories, paths and
// the strings inside objects. The layout is in shell/screen_format.h.
//
// The whole file (at most the 65536 blocks a uint16 can name) is held in memory. Every block
// number, inode number, size and count read from it is checked against the file before use:
// a damaged file gives a status other than OK, never a read outside the file or a loop.
// Not thread-safe; the user-interface thread owns the one open screen file.
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen_file/screen_format.h"

enum class [[nodiscard]] ScreenStatus {
  OK = 0,
  CANNOT_OPEN,       // the file cannot be read
  BAD_HEADER,        // shorter than its header block
  BAD_MAGIC,         // magic word is not 0x05AF
  BAD_VERSION,       // major version below 3
  BAD_BLOCK,         // a block number outside the file, or 0 where a block is needed
  BAD_INODE,         // an inode number beyond the inode groups
  NOT_FOUND,         // no entry of that name, or a free inode
  NOT_A_DIRECTORY,   // a path step names an object
  BAD_OBJECT_SIZE,   // an object larger than its blocks can hold or than the file
  TRUNCATED,         // a record runs past the end of its object
  STRING_TOO_LONG,   // a string longer than its field
  BAD_COUNT,         // a negative or impossible count or length
  TOO_DEEP,          // records nested deeper than the reader allows
  TOO_MANY_OBJECTS,  // more screen objects in one record than the reader allows
  UNKNOWN_CLASS,     // a class id that is not in the class table
  BAD_BITMAP,        // a bitmap with fewer pixel bytes than its size needs
  NO_MEMORY,         // the memory to hold what was read ran out
};

const char* ScreenStatusText(ScreenStatus status);

// Runs one read of the reader, turning a failed allocation into NO_MEMORY: the reader's entry
// points never throw, whatever a file claims.
template <typename Read>
ScreenStatus ReadWithoutThrowing(Read&& read) noexcept {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return ScreenStatus::NO_MEMORY;
  } catch (const std::length_error&) {
    return ScreenStatus::NO_MEMORY;
  }
}

// A bounded cursor over an object's bytes. A failed read leaves the cursor where it was.
class ScreenByteReader {
 public:
  explicit ScreenByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  ScreenStatus ReadU8(uint8_t& v);
  ScreenStatus ReadU16(uint16_t& v);
  ScreenStatus ReadI16(int16_t& v);
  ScreenStatus ReadU32(uint32_t& v);
  ScreenStatus ReadI32(int32_t& v);
  static constexpr size_t NO_LIMIT = SIZE_MAX;
  // A string of at most maxChars characters (the format itself allows 32767). Longer is
  // STRING_TOO_LONG; characters past the end are TRUNCATED.
  ScreenStatus ReadString(std::string& out, size_t maxChars = NO_LIMIT);
  ScreenStatus ReadBytes(size_t count, std::vector<uint8_t>& out);

  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

struct ScreenInode {
  uint32_t number = 0;
  uint32_t size = 0;
  uint32_t created = 0;
  uint32_t changed = 0;
  uint16_t direct[screen_format::DIRECT_BLOCKS] = {};
  uint16_t singleIndirect = 0;
  uint16_t doubleIndirect = 0;
  uint16_t flags = 0;

  bool IsFree() const { return flags == 0; }
  bool IsDirectory() const { return (flags & screen_format::INODE_DIRECTORY) != 0; }
};

struct ScreenDirEntry {
  uint32_t inode = 0;
  int16_t classId = 0;
  uint16_t word1 = 0;  // carried unchanged
  uint16_t word2 = 0;
  std::string name;
};

// A name handed to the kit: FILE~OBJECT or FILE~DIRECTORY~OBJECT. The directory is the part
// from the first to the last '~' (so it starts at the root); empty when there is one '~'.
// A name without '~' is an object name alone.
struct ScreenName {
  std::string file;
  std::string directory;
  std::string object;
};
ScreenName SplitScreenName(std::string_view name);

class ScreenFile {
 public:
  ScreenFile() = default;
  ScreenFile(const ScreenFile&) = delete;
  ScreenFile& operator=(const ScreenFile&) = delete;

  // Reads the file at `path` and checks its header. On failure the file stays closed.
  ScreenStatus Open(const std::string& path);
  // The same over bytes already in memory (tests, the fuzz target).
  ScreenStatus OpenBytes(std::vector<uint8_t> bytes);
  void Close();
  bool IsOpen() const { return open_; }

  uint8_t MajorVersion() const { return major_; }
  uint8_t MinorVersion() const { return minor_; }  // 2 for a file written as 3.0
  uint32_t BlockCount() const { return static_cast<uint32_t>(bytes_.size() / screen_format::BLOCK_SIZE); }

  ScreenStatus ReadInode(uint32_t number, ScreenInode& out) const;
  // The object's bytes, in block order, exactly `inode.size` of them.
  ScreenStatus ReadObject(const ScreenInode& inode, std::vector<uint8_t>& out) const;
  ScreenStatus ReadDirectory(const ScreenInode& dir, std::vector<ScreenDirEntry>& out) const;

  // Walks a '~'-separated directory path from the root ("~A~B") or from the current
  // directory ("A~B"); every step must be a directory. "" and "~" are the current and root.
  ScreenStatus ResolveDirectory(std::string_view path, ScreenInode& out) const;
  // Makes `path` the current directory (the root after opening).
  ScreenStatus ChangeDirectory(std::string_view path);
  // The entry of `name` in the directory, with its inode (free inodes are NOT_FOUND).
  ScreenStatus FindEntry(const ScreenInode& dir, std::string_view name, ScreenDirEntry& entry,
                         ScreenInode& inode) const;
  // Opens an object by path: "DIR~NAME", "~DIR~NAME" or a bare name in the current directory.
  ScreenStatus OpenObject(std::string_view path, std::vector<uint8_t>& bytes, ScreenDirEntry* entry = nullptr) const;

  // What the last failure found, naming the block, inode or entry.
  const std::string& LastError() const { return lastError_; }

 private:
  ScreenStatus OpenPath(const std::string& path);
  ScreenStatus ReadObjectBytes(const ScreenInode& inode, std::vector<uint8_t>& out) const;
  ScreenStatus ReadDirectoryEntries(const ScreenInode& dir, std::vector<ScreenDirEntry>& out) const;
  ScreenStatus Fail(ScreenStatus status, std::string why) const;
  ScreenStatus CheckBlock(uint32_t block, uint32_t span, const char* what) const;
  ScreenStatus GroupBlock(uint32_t group, uint32_t& block) const;
  ScreenStatus TableEntry(uint32_t tableBlock, uint32_t spanBlocks, uint32_t index, const char* what,
                          uint16_t& out) const;
  ScreenStatus ObjectBlock(const ScreenInode& inode, uint32_t index, uint32_t& block) const;

  std::vector<uint8_t> bytes_;
  bool open_ = false;
  uint8_t major_ = 0;
  uint8_t minor_ = 0;
  uint32_t currentDirectory_ = 0;
  mutable std::string lastError_;
};
