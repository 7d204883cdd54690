/*
 * Lays out a small block file system in memory. Adding directories and objects grows a tree kept
 * in one flat vector, where a node's index also serves as its inode number and as the link from
 * its parent. Build first turns directories into bytes, then gives blocks to groups, data and
 * tables, and writes only once the sizes are known to fit. It leaves the tree unchanged, so more
 * objects can be added and the file built again.
 */
#include "tools/screen_file_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"
#include "shell/screen_file/screen_format.h"

namespace sf = screen_format;

namespace {

// Returns false so that a caller can report and fail in one statement; `why` may be null.
bool SetWhy(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// Writes a 16-bit byte count and then the characters, with no terminator. Build passes entry
// names, which were held to ENTRY_NAME_MAX when added, so the count fits.
void PutString(std::vector<uint8_t>& out, std::string_view s) {
  const size_t at = out.size();
  out.resize(at + 2 + s.size());
  le::Put16(out.data() + at, static_cast<uint16_t>(s.size()));
  std::memcpy(out.data() + at + 2, s.data(), s.size());
}

// Rounds up, so one byte takes a block and an empty object takes none.
uint32_t BlocksOf(size_t bytes) { return static_cast<uint32_t>((bytes + sf::BLOCK_SIZE - 1) / sf::BLOCK_SIZE); }

// Blocks an object of n data blocks needs for its tables.
uint32_t TableBlocksOf(uint32_t n) {
  if (n <= sf::DIRECT_BLOCKS) return 0;
  if (n <= sf::SINGLE_LIMIT) return 1;
  // The 2 stands for the single table and the outer double table; a second-level table is added
  // for each started run of TABLE_ENTRIES blocks. One block over SINGLE_LIMIT therefore costs 3
  // tables.
  return 2 + (n - sf::SINGLE_LIMIT + sf::TABLE_ENTRIES - 1) / sf::TABLE_ENTRIES;
}

}  // namespace

ScreenFileWriter::ScreenFileWriter() : ScreenFileWriter(Options{}) {}

ScreenFileWriter::ScreenFileWriter(Options options) : options_(options) {
  // The root must be node 0, because path walks start there and Build gives it inode 0.
  nodes_.push_back(Node{"", 0, true, {}, {}});
  for (const char* dir : {sf::WINDOW_DIRECTORY, sf::BITMAP_DIRECTORY, sf::ICON_DIRECTORY, sf::HELP_DIRECTORY})
    AddDirectory(dir);
}

// Walks the path from the root and leaves the index of its last directory in `node`. Empty steps
// are skipped, so "~A", "A" and "~A~" mean the same directory and an empty path means the root.
// With `make` missing steps are created, and those made before a failing step stay in the tree.
bool ScreenFileWriter::FindOrMakeDirectory(std::string_view path, bool make, size_t& node, std::string* why) {
  node = 0;
  size_t pos = 0;
  // After the last step pos is one past the size, which ends the loop; pos equal to the size is a
  // valid empty step.
  while (pos <= path.size()) {
    size_t end = path.find(sf::PATH_SEPARATOR, pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(pos, end - pos);
    pos = end + 1;
    if (step.empty()) continue;
    auto it = std::find_if(nodes_[node].children.begin(), nodes_[node].children.end(),
                           [&](size_t c) { return nodes_[c].name == step; });
    if (it != nodes_[node].children.end()) {
      if (!nodes_[*it].directory) return SetWhy(why, "\"" + std::string(step) + "\" is an object, not a directory");
      node = *it;
      continue;
    }
    if (!make) return SetWhy(why, "no directory \"" + std::string(step) + "\"");
    if (step.size() > sf::ENTRY_NAME_MAX) return SetWhy(why, "directory name longer than 64 characters");
    // This push_back can move the whole vector, so nodes are addressed by index and no reference
    // to one is kept across it.
    nodes_.push_back(Node{std::string(step), 0, true, {}, {}});
    nodes_[node].children.push_back(nodes_.size() - 1);
    node = nodes_.size() - 1;
  }
  return true;
}

bool ScreenFileWriter::AddDirectory(std::string_view path, std::string* why) {
  size_t node = 0;
  return FindOrMakeDirectory(path, true, node, why);
}

bool ScreenFileWriter::AddObject(std::string_view directory, std::string_view name, int16_t classId,
                                 std::vector<uint8_t> bytes, std::string* why) {
  // A name with the separator in it would be split by a path walk and could not be found again.
  if (name.empty() || name.size() > sf::ENTRY_NAME_MAX || name.find(sf::PATH_SEPARATOR) != std::string_view::npos)
    return SetWhy(why, "object name \"" + std::string(name) + "\" is empty, has a '~' or is over 64 characters");
  size_t dir = 0;
  if (!FindOrMakeDirectory(directory, true, dir, why)) return false;
  // Directories and objects are both children, so an object can't take the name of a subdirectory
  // either.
  for (size_t c : nodes_[dir].children)
    if (nodes_[c].name == name) return SetWhy(why, "\"" + std::string(name) + "\" is already in " + std::string(directory));
  nodes_.push_back(Node{std::string(name), classId, false, std::move(bytes), {}});
  nodes_[dir].children.push_back(nodes_.size() - 1);
  return true;
}

// All the failing returns come before the output is sized, so a failed build leaves `out` empty.
bool ScreenFileWriter::Build(std::vector<uint8_t>& out, std::string* why) const {
  out.clear();
  // Inodes in creation order: the root is node 0 and inode 0.
  const uint32_t inodes = static_cast<uint32_t>(nodes_.size());
  if (inodes > sf::MAX_INODES) return SetWhy(why, "more objects than the inode groups can hold");
  // Directory contents are made first because the layout needs their sizes. An entry is the inode
  // number, class id, two zero words and the name: for "A" that is 2 + 6 + 3 = 11 bytes, or 15
  // with wide inode numbers.
  std::vector<std::vector<uint8_t>> contents(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i].directory) {
      contents[i] = nodes_[i].bytes;
      continue;
    }
    std::vector<uint8_t>& d = contents[i];
    for (size_t c : nodes_[i].children) {
      const size_t at = d.size();
      if (options_.wideInodeNumbers) {
        d.resize(at + 6);
        le::Put16(d.data() + at, sf::WIDE_INODE);
        le::Put32(d.data() + at + 2, static_cast<uint32_t>(c));
      } else {
        d.resize(at + 2);
        le::Put16(d.data() + at, static_cast<uint16_t>(c));
      }
      const size_t w = d.size();
      d.resize(w + 6);
      le::Put16(d.data() + w, static_cast<uint16_t>(nodes_[c].classId));
      le::Put16(d.data() + w + 2, 0);
      le::Put16(d.data() + w + 4, 0);
      PutString(d, nodes_[c].name);
    }
  }

  // Layout: header, group tables, inode groups, then each object's data and table blocks.
  const uint32_t groups = (inodes + sf::INODES_PER_GROUP - 1) / sf::INODES_PER_GROUP;
  constexpr uint32_t tableSpan = sf::GROUP_TABLE_BYTES / sf::BLOCK_SIZE;
  // Block 0 is the header, so 0 can mean "no table" in the fields set below. The 64-bit count
  // can't wrap while the sizes are summed.
  uint64_t next = 1;
  const uint32_t groupTable = groups > sf::DIRECT_GROUPS ? static_cast<uint32_t>(next) : 0;
  if (groupTable) next += tableSpan;
  // The outer table comes with an inner one; both are reserved once the groups outgrow the header
  // slots and the first table together.
  const uint32_t outerTable = groups > sf::SINGLE_GROUP_LIMIT ? static_cast<uint32_t>(next) : 0;
  if (outerTable) next += tableSpan;
  const uint32_t innerTable = outerTable ? static_cast<uint32_t>(next) : 0;
  if (innerTable) next += tableSpan;
  const uint32_t firstGroup = static_cast<uint32_t>(next);
  next += static_cast<uint64_t>(groups) * sf::GROUP_SPAN_BLOCKS;
  std::vector<uint32_t> firstBlock(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const uint32_t n = BlocksOf(contents[i].size());
    if (n > sf::MAX_OBJECT_BLOCKS) return SetWhy(why, "object \"" + nodes_[i].name + "\" is too large");
    // The limit is checked after the loop, so `next` may already be past it; the clamp keeps the
    // narrowing defined until then.
    firstBlock[i] = static_cast<uint32_t>(std::min<uint64_t>(next, sf::MAX_BLOCKS));
    next += n + TableBlocksOf(n);
  }
  // Block numbers are stored in 16 bits, so 65535 is the highest that a table can name.
  if (next > sf::MAX_BLOCKS) return SetWhy(why, "the file needs more than 65536 blocks");
  // Zero filling matters: unused pointers, table slots and block tails are not written again.
  out.assign(static_cast<size_t>(next) * sf::BLOCK_SIZE, 0);
  auto block = [&](uint32_t b) { return out.data() + static_cast<size_t>(b) * sf::BLOCK_SIZE; };

  std::memcpy(out.data(), sf::SIGNATURE, sizeof sf::SIGNATURE - 1);
  out[sizeof sf::SIGNATURE - 1] = 0x1A;
  out[sf::HEADER_MAJOR] = options_.majorVersion;
  out[sf::HEADER_MINOR] = options_.minorVersion;
  le::Put16(out.data() + sf::HEADER_MAGIC, sf::MAGIC);
  le::Put32(out.data() + sf::HEADER_CREATED, options_.time);
  le::Put32(out.data() + sf::HEADER_CHANGED, options_.time);
  le::Put16(out.data() + sf::HEADER_GROUP_TABLE, static_cast<uint16_t>(groupTable));
  le::Put16(out.data() + sf::HEADER_GROUP_TABLE2, static_cast<uint16_t>(outerTable));
  // One inner table is enough here, so just the first slot of the outer table is filled.
  if (outerTable) le::Put16(block(outerTable), static_cast<uint16_t>(innerTable));
  for (uint32_t g = 0; g < groups; ++g) {
    const auto b = static_cast<uint16_t>(firstGroup + g * sf::GROUP_SPAN_BLOCKS);
    if (g < sf::DIRECT_GROUPS)
      le::Put16(out.data() + sf::HEADER_GROUP_BLOCKS + g * 2, b);
    else if (g < sf::SINGLE_GROUP_LIMIT)
      le::Put16(block(groupTable) + (g - sf::DIRECT_GROUPS) * 2, b);
    else
      le::Put16(block(innerTable) + (g - sf::SINGLE_GROUP_LIMIT) * 2, b);
  }

  for (size_t i = 0; i < nodes_.size(); ++i) {
    const std::vector<uint8_t>& bytes = contents[i];
    const uint32_t n = BlocksOf(bytes.size());
    const uint32_t g = static_cast<uint32_t>(i) / sf::INODES_PER_GROUP;
    // Inodes are found by arithmetic: the quotient picks the group, the remainder the slot in its
    // block.
    uint8_t* inode = block(firstGroup + g * sf::GROUP_SPAN_BLOCKS) + (i % sf::INODES_PER_GROUP) * sf::INODE_SIZE;
    le::Put32(inode + sf::INODE_OBJECT_SIZE, static_cast<uint32_t>(bytes.size()));
    le::Put32(inode + sf::INODE_CREATED, options_.time);
    le::Put32(inode + sf::INODE_CHANGED, options_.time);
    // Directories are marked by bit 15; any other non-zero flag word marks a used object.
    le::Put16(inode + sf::INODE_FLAGS, nodes_[i].directory ? sf::INODE_DIRECTORY : 1);
    // An empty object owns no block; its first block number may even lie just past the end of the
    // output.
    if (!bytes.empty()) std::memcpy(block(firstBlock[i]), bytes.data(), bytes.size());
    // Tables follow the data in the order that TableBlocksOf counted: single, outer double, then
    // the second-level tables. These numbers are used only when n reaches that far.
    const uint32_t single = firstBlock[i] + n;
    const uint32_t dbl = single + 1;
    for (uint32_t k = 0; k < n; ++k) {
      const auto data = static_cast<uint16_t>(firstBlock[i] + k);
      if (k < sf::DIRECT_BLOCKS) {
        le::Put16(inode + sf::INODE_DIRECT + k * 2, data);
      } else if (k < sf::SINGLE_LIMIT) {
        le::Put16(inode + sf::INODE_SINGLE, static_cast<uint16_t>(single));
        le::Put16(block(single) + (k - sf::DIRECT_BLOCKS) * 2, data);
      } else {
        // j counts from the first doubly indirect block. For j = TABLE_ENTRIES + 3 the second
        // table is dbl + 2 and the slot in it is 3.
        const uint32_t j = k - sf::SINGLE_LIMIT;
        const uint32_t second = dbl + 1 + j / sf::TABLE_ENTRIES;
        le::Put16(inode + sf::INODE_DOUBLE, static_cast<uint16_t>(dbl));
        le::Put16(block(dbl) + (j / sf::TABLE_ENTRIES) * 2, static_cast<uint16_t>(second));
        le::Put16(block(second) + (j % sf::TABLE_ENTRIES) * 2, data);
      }
    }
  }
  return true;
}
