/*
 * Reads named objects out of a block-structured file held whole in memory. Opening checks the
 * header. A path is then walked directory by directory to an entry, the entry names an inode, and
 * the inode's direct and indirect tables name the blocks that are joined into the object's bytes.
 * Block numbers taken from the file are checked against its size before they become offsets.
 * Lookups need a successful open first; failures found by the file class leave a text in
 * lastError_, which const methods write too.
 */
#include "shell/screen_file/screen_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/base/byte_order.h"

namespace sf = screen_format;

// The switch has no default, so a compiler can warn about a status left without a text. A value
// outside the enum reaches the last return.
const char* ScreenStatusText(ScreenStatus status) {
  switch (status) {
    case ScreenStatus::OK: return "ok";
    case ScreenStatus::CANNOT_OPEN: return "cannot open the screen file";
    case ScreenStatus::BAD_HEADER: return "screen file shorter than its header";
    case ScreenStatus::BAD_MAGIC: return "not a screen file (wrong magic)";
    case ScreenStatus::BAD_VERSION: return "unsupported screen file version";
    case ScreenStatus::BAD_BLOCK: return "block number outside the screen file";
    case ScreenStatus::BAD_INODE: return "inode number outside the screen file";
    case ScreenStatus::NOT_FOUND: return "no such screen object";
    case ScreenStatus::NOT_A_DIRECTORY: return "not a directory";
    case ScreenStatus::BAD_OBJECT_SIZE: return "object size beyond its blocks";
    case ScreenStatus::TRUNCATED: return "record runs past the end of its object";
    case ScreenStatus::STRING_TOO_LONG: return "string longer than its field";
    case ScreenStatus::BAD_COUNT: return "impossible count or length";
    case ScreenStatus::TOO_DEEP: return "screen objects nested too deep";
    case ScreenStatus::TOO_MANY_OBJECTS: return "too many screen objects in one record";
    case ScreenStatus::UNKNOWN_CLASS: return "unknown screen object class";
    case ScreenStatus::BAD_BITMAP: return "bitmap size beyond its pixels";
    case ScreenStatus::NO_MEMORY: return "out of memory reading the screen file";
  }
  return "unknown screen file status";
}

// ---- ScreenByteReader ----

ScreenStatus ScreenByteReader::ReadU8(uint8_t& v) {
  if (Remaining() < 1) return ScreenStatus::TRUNCATED;
  v = bytes_[pos_++];
  return ScreenStatus::OK;
}

// Too few bytes leave both the position and `v` as they were, so a caller can report where the
// record broke off.
ScreenStatus ScreenByteReader::ReadU16(uint16_t& v) {
  if (Remaining() < 2) return ScreenStatus::TRUNCATED;
  v = le::Get16(bytes_.data() + pos_);
  pos_ += 2;
  return ScreenStatus::OK;
}

// On failure `v` becomes 0, unlike in the unsigned read, which leaves it alone.
ScreenStatus ScreenByteReader::ReadI16(int16_t& v) {
  uint16_t u = 0;
  ScreenStatus s = ReadU16(u);
  v = static_cast<int16_t>(u);
  return s;
}

ScreenStatus ScreenByteReader::ReadU32(uint32_t& v) {
  if (Remaining() < 4) return ScreenStatus::TRUNCATED;
  v = le::Get32(bytes_.data() + pos_);
  pos_ += 4;
  return ScreenStatus::OK;
}

ScreenStatus ScreenByteReader::ReadI32(int32_t& v) {
  uint32_t u = 0;
  ScreenStatus s = ReadU32(u);
  v = static_cast<int32_t>(u);
  return s;
}

// The leading word holds the character count in its low bits and a flag for two-byte characters. A
// failure leaves the position at that word and `out` unchanged.
ScreenStatus ScreenByteReader::ReadString(std::string& out, size_t maxChars) {
  const size_t start = pos_;
  uint16_t word = 0;
  if (ReadU16(word) != ScreenStatus::OK) return ScreenStatus::TRUNCATED;
  const size_t count = word & sf::STRING_COUNT_MASK;
  const size_t width = (word & sf::STRING_WIDE) ? 2 : 1;
  if (count > maxChars) {
    pos_ = start;
    return ScreenStatus::STRING_TOO_LONG;
  }
  // Tested before the resize, so a damaged count cannot read past the end. Five wide characters
  // need 10 bytes, five narrow ones 5.
  if (count * width > Remaining()) {
    pos_ = start;
    return ScreenStatus::TRUNCATED;
  }
  out.resize(count);
  // Of a wide character only the low byte is kept; a code above 255 loses its upper half.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(bytes_[pos_ + i * width]);  // low byte
  pos_ += count * width;
  return ScreenStatus::OK;
}

ScreenStatus ScreenByteReader::ReadBytes(size_t count, std::vector<uint8_t>& out) {
  // Compared before anything is copied, so a count from a damaged record can neither overrun the
  // buffer nor cause a large allocation.
  if (count > Remaining()) return ScreenStatus::TRUNCATED;
  out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
             bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
  pos_ += count;
  return ScreenStatus::OK;
}

// ---- names ----

ScreenName SplitScreenName(std::string_view name) {
  ScreenName out;
  // The first separator ends the file name and the last one starts the object name. "F~D~O" gives
  // file "F", directory "~D" and object "O". The directory keeps its leading separator, which
  // makes ResolveDirectory start at the root. A name with no separator is an object only.
  const size_t first = name.find(sf::PATH_SEPARATOR);
  if (first == std::string_view::npos) {
    out.object = std::string(name);
    return out;
  }
  const size_t last = name.rfind(sf::PATH_SEPARATOR);
  out.file = std::string(name.substr(0, first));
  out.directory = std::string(name.substr(first, last - first));
  if (out.directory.size() == 1) out.directory.clear();  // FILE~OBJECT: no directory given
  out.object = std::string(name.substr(last + 1));
  return out;
}

// ---- ScreenFile ----

ScreenStatus ScreenFile::Fail(ScreenStatus status, std::string why) const {
  // Called from const lookups as well, so the text always describes the latest failure recorded,
  // whichever method met it.
  lastError_ = std::move(why);
  return status;
}

ScreenStatus ScreenFile::Open(const std::string& path) {
  return ReadWithoutThrowing([&] { return OpenPath(path); });
}

ScreenStatus ScreenFile::OpenPath(const std::string& path) {
  Close();
  // The deleter closes the file on every return below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return Fail(ScreenStatus::CANNOT_OPEN, "cannot open " + path);
  // Blocks past the last one a uint16 can name are never read.
  std::vector<uint8_t> bytes(static_cast<size_t>(sf::MAX_BLOCKS) * sf::BLOCK_SIZE);
  // A short count is normal here, since the buffer has the largest size the format can use. Only
  // ferror tells a read error from the end of the file.
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) return Fail(ScreenStatus::CANNOT_OPEN, "cannot read " + path);
  bytes.resize(got);
  bytes.shrink_to_fit();
  return OpenBytes(std::move(bytes));
}

ScreenStatus ScreenFile::OpenBytes(std::vector<uint8_t> bytes) {
  // Closing first means that a refused file leaves the object closed, not still showing the one
  // opened before.
  Close();
  if (bytes.size() > static_cast<size_t>(sf::MAX_BLOCKS) * sf::BLOCK_SIZE)
    bytes.resize(static_cast<size_t>(sf::MAX_BLOCKS) * sf::BLOCK_SIZE);
  // The header fields below are read without further checks, so a full header block must be
  // present.
  if (bytes.size() < sf::BLOCK_SIZE)
    return Fail(ScreenStatus::BAD_HEADER, "file of " + std::to_string(bytes.size()) + " bytes has no header block");
  const uint16_t magic = le::Get16(bytes.data() + sf::HEADER_MAGIC);
  if (magic != sf::MAGIC) {
    char why[64];
    std::snprintf(why, sizeof why, "expected magic 0x%04X, got 0x%04X", sf::MAGIC, magic);
    return Fail(ScreenStatus::BAD_MAGIC, why);
  }
  const uint8_t major = bytes[sf::HEADER_MAJOR];
  const uint8_t minor = bytes[sf::HEADER_MINOR];
  if (major < sf::MIN_MAJOR_VERSION)
    return Fail(ScreenStatus::BAD_VERSION, "version " + std::to_string(major) + "." + std::to_string(minor));
  major_ = major;
  // A 3.0 file is the 3.2 layout without the writer's 3.2 word, which the reader never uses.
  minor_ = (major == 3 && minor == 0) ? sf::CURRENT_MINOR_VERSION : minor;
  // The bytes are taken over only once magic and version have passed. Later lookups rely on open_
  // meaning that a header block is there.
  bytes_ = std::move(bytes);
  open_ = true;
  // Inode 0 is the root directory.
  currentDirectory_ = 0;
  lastError_.clear();
  return ScreenStatus::OK;
}

// lastError_ is kept, so the reason for an earlier failure can still be read after closing.
void ScreenFile::Close() {
  bytes_.clear();
  open_ = false;
  major_ = minor_ = 0;
  currentDirectory_ = 0;
}

ScreenStatus ScreenFile::CheckBlock(uint32_t block, uint32_t span, const char* what) const {
  if (!open_) return Fail(ScreenStatus::CANNOT_OPEN, "screen file not open");
  // Block 0 is the header, so a zero entry in a table is an error and not an empty block. The sum
  // is made in 64 bits so that it cannot wrap. In a file of 10 blocks, block 8 with a span of 2
  // passes and block 9 does not.
  if (block == 0 || static_cast<uint64_t>(block) + span > BlockCount())
    return Fail(ScreenStatus::BAD_BLOCK, std::string(what) + ": block " + std::to_string(block) + " (file has " +
                                             std::to_string(BlockCount()) + " blocks)");
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::TableEntry(uint32_t tableBlock, uint32_t spanBlocks, uint32_t index, const char* what,
                                    uint16_t& out) const {
  if (ScreenStatus s = CheckBlock(tableBlock, spanBlocks, what); s != ScreenStatus::OK) return s;
  // Only the table's blocks are checked above; the caller must keep `index` below the number of
  // entries in the table.
  out = le::Get16(bytes_.data() + static_cast<size_t>(tableBlock) * sf::BLOCK_SIZE + index * 2u);
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::GroupBlock(uint32_t group, uint32_t& block) const {
  constexpr uint32_t tableSpan = sf::GROUP_TABLE_BYTES / sf::BLOCK_SIZE;
  uint16_t entry = 0;
  // The first groups are listed in the header itself, the next ones in a single table, and the
  // rest through a table of tables. Reading the header needs an open file, which ReadInode has
  // checked.
  if (group < sf::DIRECT_GROUPS) {
    entry = le::Get16(bytes_.data() + sf::HEADER_GROUP_BLOCKS + group * 2u);
  } else if (group < sf::SINGLE_GROUP_LIMIT) {
    const uint16_t table = le::Get16(bytes_.data() + sf::HEADER_GROUP_TABLE);
    if (ScreenStatus s = TableEntry(table, tableSpan, group - sf::DIRECT_GROUPS, "inode group table", entry);
        s != ScreenStatus::OK)
      return s;
  } else {
    const uint16_t outer = le::Get16(bytes_.data() + sf::HEADER_GROUP_TABLE2);
    // Counted from the first group behind the outer table: the quotient picks the inner table, the
    // remainder the entry in it. The first such group has k = 0 and uses entry 0 of both.
    const uint32_t k = group - sf::SINGLE_GROUP_LIMIT;
    uint16_t inner = 0;
    if (ScreenStatus s = TableEntry(outer, tableSpan, k / sf::GROUP_TABLE_ENTRIES, "outer inode group table", inner);
        s != ScreenStatus::OK)
      return s;
    if (ScreenStatus s = TableEntry(inner, tableSpan, k % sf::GROUP_TABLE_ENTRIES, "inner inode group table", entry);
        s != ScreenStatus::OK)
      return s;
  }
  block = entry;
  // The whole span of the group is checked, so ReadInode can address any inode in it without
  // another test.
  return CheckBlock(block, sf::GROUP_SPAN_BLOCKS, ("inode group " + std::to_string(group)).c_str());
}

ScreenStatus ScreenFile::ReadInode(uint32_t number, ScreenInode& out) const {
  if (!open_) return Fail(ScreenStatus::CANNOT_OPEN, "screen file not open");
  if (number >= sf::MAX_INODES)
    return Fail(ScreenStatus::BAD_INODE, "inode " + std::to_string(number) + " beyond the last inode group");
  uint32_t block = 0;
  // The quotient of the inode number finds the group's block, and the remainder is the inode's
  // place inside the group.
  if (ScreenStatus s = GroupBlock(number / sf::INODES_PER_GROUP, block); s != ScreenStatus::OK) return s;
  const uint8_t* p =
      bytes_.data() + static_cast<size_t>(block) * sf::BLOCK_SIZE + (number % sf::INODES_PER_GROUP) * sf::INODE_SIZE;
  out = ScreenInode{};
  out.number = number;
  out.size = le::Get32(p + sf::INODE_OBJECT_SIZE);
  out.created = le::Get32(p + sf::INODE_CREATED);
  out.changed = le::Get32(p + sf::INODE_CHANGED);
  for (uint32_t i = 0; i < sf::DIRECT_BLOCKS; ++i) out.direct[i] = le::Get16(p + sf::INODE_DIRECT + i * 2);
  out.singleIndirect = le::Get16(p + sf::INODE_SINGLE);
  out.doubleIndirect = le::Get16(p + sf::INODE_DOUBLE);
  out.flags = le::Get16(p + sf::INODE_FLAGS);
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::ObjectBlock(const ScreenInode& inode, uint32_t index, uint32_t& block) const {
  uint16_t entry = 0;
  // The same three levels as for inode groups: numbers in the inode, then one table, then a table
  // of tables. Here each table is a single block.
  if (index < sf::DIRECT_BLOCKS) {
    entry = inode.direct[index];
  } else if (index < sf::SINGLE_LIMIT) {
    if (ScreenStatus s = TableEntry(inode.singleIndirect, 1, index - sf::DIRECT_BLOCKS, "single-indirect table", entry);
        s != ScreenStatus::OK)
      return s;
  } else {
    // For index SINGLE_LIMIT + TABLE_ENTRIES + 3, k is TABLE_ENTRIES + 3, which leads to entry 3
    // of the second inner table.
    const uint32_t k = index - sf::SINGLE_LIMIT;
    uint16_t table = 0;
    if (ScreenStatus s = TableEntry(inode.doubleIndirect, 1, k / sf::TABLE_ENTRIES, "double-indirect table", table);
        s != ScreenStatus::OK)
      return s;
    if (ScreenStatus s = TableEntry(table, 1, k % sf::TABLE_ENTRIES, "second-level table", entry); s != ScreenStatus::OK)
      return s;
  }
  block = entry;
  // ReadObjectBytes copies from this block without a test of its own and depends on this check.
  return CheckBlock(block, 1, "object block");
}

ScreenStatus ScreenFile::ReadObject(const ScreenInode& inode, std::vector<uint8_t>& out) const {
  out.clear();
  ScreenStatus s = ReadWithoutThrowing([&] { return ReadObjectBytes(inode, out); });
  // An exception skips the clearing that ReadObjectBytes does for its own failures, so partial
  // data is dropped here.
  if (s == ScreenStatus::NO_MEMORY) out.clear();
  return s;
}

ScreenStatus ScreenFile::ReadObjectBytes(const ScreenInode& inode, std::vector<uint8_t>& out) const {
  if (!open_) return Fail(ScreenStatus::CANNOT_OPEN, "screen file not open");
  const std::string who = "inode " + std::to_string(inode.number);
  // No object holds more bytes than its blocks can, nor more than the file itself.
  if (static_cast<uint64_t>(inode.size) > static_cast<uint64_t>(sf::MAX_OBJECT_BLOCKS) * sf::BLOCK_SIZE ||
      inode.size > bytes_.size())
    return Fail(ScreenStatus::BAD_OBJECT_SIZE, who + ": size " + std::to_string(inode.size) + " in a file of " +
                                                   std::to_string(bytes_.size()) + " bytes");
  // Sized only after both limits have passed, so a damaged size field cannot ask for more memory
  // than the file takes.
  out.resize(inode.size);
  // Rounded up: a size of BLOCK_SIZE + 1 takes two blocks, and the second supplies one byte. Size
  // 0 takes none and succeeds with an empty result.
  const uint32_t blocks = (inode.size + sf::BLOCK_SIZE - 1) / sf::BLOCK_SIZE;
  for (uint32_t i = 0; i < blocks; ++i) {
    uint32_t block = 0;
    if (ScreenStatus s = ObjectBlock(inode, i, block); s != ScreenStatus::OK) {
      out.clear();
      // The block check's own text is kept at the end, so the message says both which object
      // failed and why.
      lastError_ = who + ", block " + std::to_string(i) + " of the object: " + lastError_;
      return s;
    }
    const size_t offset = static_cast<size_t>(i) * sf::BLOCK_SIZE;
    const size_t n = std::min<size_t>(sf::BLOCK_SIZE, inode.size - offset);
    std::copy_n(bytes_.data() + static_cast<size_t>(block) * sf::BLOCK_SIZE, n, out.data() + offset);
  }
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::ReadDirectory(const ScreenInode& dir, std::vector<ScreenDirEntry>& out) const {
  out.clear();
  ScreenStatus s = ReadWithoutThrowing([&] { return ReadDirectoryEntries(dir, out); });
  if (s == ScreenStatus::NO_MEMORY) out.clear();
  return s;
}

ScreenStatus ScreenFile::ReadDirectoryEntries(const ScreenInode& dir, std::vector<ScreenDirEntry>& out) const {
  if (!dir.IsDirectory()) return Fail(ScreenStatus::NOT_A_DIRECTORY, "inode " + std::to_string(dir.number));
  std::vector<uint8_t> bytes;
  if (ScreenStatus s = ReadObject(dir, bytes); s != ScreenStatus::OK) return s;
  ScreenByteReader r(bytes);
  // Entries have varying lengths and follow one another with no count, so the end of the object
  // ends the list. Leftover bytes too few for an entry make the whole directory fail.
  while (r.Remaining() > 0) {
    const size_t at = r.Position();
    ScreenDirEntry e;
    uint16_t inode16 = 0;
    ScreenStatus s = r.ReadU16(inode16);
    e.inode = inode16;
    // An inode number too large for 16 bits is stored as a marker followed by the full 32-bit
    // number. From here on each read runs only if those before it succeeded, so `s` keeps the
    // first failure.
    if (s == ScreenStatus::OK && inode16 == sf::WIDE_INODE) s = r.ReadU32(e.inode);
    if (s == ScreenStatus::OK) s = r.ReadI16(e.classId);
    if (s == ScreenStatus::OK) s = r.ReadU16(e.word1);
    if (s == ScreenStatus::OK) s = r.ReadU16(e.word2);
    if (s == ScreenStatus::OK) s = r.ReadString(e.name, sf::ENTRY_NAME_MAX);
    if (s != ScreenStatus::OK) {
      // A directory is returned whole or not at all; entries read before the bad one are dropped.
      out.clear();
      return Fail(s, "directory inode " + std::to_string(dir.number) + ": entry at byte " + std::to_string(at) + ": " +
                         ScreenStatusText(s));
    }
    out.push_back(std::move(e));
  }
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::FindEntry(const ScreenInode& dir, std::string_view name, ScreenDirEntry& entry,
                                   ScreenInode& inode) const {
  std::vector<ScreenDirEntry> entries;
  if (ScreenStatus s = ReadDirectory(dir, entries); s != ScreenStatus::OK) return s;
  for (ScreenDirEntry& e : entries) {
    // The first entry with the name decides. If its inode is free or unreadable the search ends
    // there, even if a later entry has the same name.
    if (e.name != name) continue;  // names compare exactly
    if (ScreenStatus s = ReadInode(e.inode, inode); s != ScreenStatus::OK) return s;
    if (inode.IsFree())
      return Fail(ScreenStatus::NOT_FOUND, "\"" + std::string(name) + "\" names the free inode " + std::to_string(e.inode));
    // Moved last, because the checks above still use the entry's inode number. On failure `entry`
    // is unchanged, though `inode` may already have been written.
    entry = std::move(e);
    return ScreenStatus::OK;
  }
  return Fail(ScreenStatus::NOT_FOUND, "no \"" + std::string(name) + "\" in directory inode " + std::to_string(dir.number));
}

ScreenStatus ScreenFile::ResolveDirectory(std::string_view path, ScreenInode& out) const {
  // A leading separator starts at the root, anything else at the current directory. "" gives the
  // current directory itself and "~" the root.
  const bool fromRoot = !path.empty() && path.front() == sf::PATH_SEPARATOR;
  if (ScreenStatus s = ReadInode(fromRoot ? 0 : currentDirectory_, out); s != ScreenStatus::OK) return s;
  if (!out.IsDirectory()) return Fail(ScreenStatus::NOT_A_DIRECTORY, "the start of path \"" + std::string(path) + "\"");
  // Each step consumes one component of the path, so a cyclic directory cannot loop.
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(sf::PATH_SEPARATOR, pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(pos, end - pos);
    pos = end + 1;
    // Leading, doubled and trailing separators yield empty steps, which are skipped.
    if (step.empty()) continue;
    ScreenDirEntry entry;
    // Kept apart from `out`, which FindEntry is still reading as the directory to search.
    ScreenInode next;
    if (ScreenStatus s = FindEntry(out, step, entry, next); s != ScreenStatus::OK) return s;
    if (!next.IsDirectory())
      return Fail(ScreenStatus::NOT_A_DIRECTORY, "\"" + std::string(step) + "\" in path \"" + std::string(path) + "\"");
    out = next;
  }
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::ChangeDirectory(std::string_view path) {
  ScreenInode dir;
  // Resolved into a local, so a bad path leaves the current directory where it was.
  if (ScreenStatus s = ResolveDirectory(path, dir); s != ScreenStatus::OK) return s;
  currentDirectory_ = dir.number;
  return ScreenStatus::OK;
}

ScreenStatus ScreenFile::OpenObject(std::string_view path, std::vector<uint8_t>& bytes, ScreenDirEntry* entry) const {
  bytes.clear();
  const size_t last = path.rfind(sf::PATH_SEPARATOR);
  std::string_view dirPath;
  std::string_view name = path;
  if (last != std::string_view::npos) {
    // For "~NAME" the separator itself is kept as the directory, since an empty path would mean
    // the current directory instead of the root. "~A~B" looks for "B" in "~A".
    dirPath = last == 0 ? path.substr(0, 1) : path.substr(0, last);
    name = path.substr(last + 1);
  }
  ScreenInode dir;
  if (ScreenStatus s = ResolveDirectory(dirPath, dir); s != ScreenStatus::OK) return s;
  ScreenDirEntry found;
  ScreenInode inode;
  if (ScreenStatus s = FindEntry(dir, name, found, inode); s != ScreenStatus::OK) return s;
  if (ScreenStatus s = ReadObject(inode, bytes); s != ScreenStatus::OK) return s;
  // Filled in only once the object's bytes have been read, so a failure leaves the caller's entry
  // unchanged.
  if (entry) *entry = std::move(found);
  return ScreenStatus::OK;
}
