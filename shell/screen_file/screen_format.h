// Layout of the screen file RAIDSCRN.DAT, shared by its reader (shell/) and its writer
// (tools/). All integers are little-endian. The file is a small file system of 256-byte
// blocks; block n starts at byte n * 256.
//
// Header (block 0):
//   0   64  signature text, 0x1A, zero bytes (never compared)
//   64  1   major version (at least 3)       65  1  minor version (3.0 is read as 3.2)
//   66  2   magic 0x05AF                     68  4  creation time   72  4  time of last change
//   76  12  writer's area (free lists, open count at 82, the 3.2 word at 80)
//   88  164 block of inode groups 0..81 (uint16 each)
//   252 2   block of the 512-entry table for groups 82..593 (four consecutive blocks)
//   254 2   block of the 512-entry table whose entry 0 names the table for groups 594..1105
//
// Inode (64 bytes, 16 to a group of four consecutive blocks; inode 0 is the root directory):
//   0 size in bytes  4 created  8 changed  12 blocks 0..20  54 single-indirect table
//   56 double-indirect table  58 writer's word  60 flags (0 free, bit 15 directory)  62 writer's
//
// Block number 0 is the header, so it never names a group, table or data block: a 0 where a
// block is needed is a fault of the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace screen_format {

constexpr size_t BLOCK_SIZE = 256;
constexpr uint32_t MAX_BLOCKS = 0x10000;  // block numbers are uint16

constexpr size_t SIGNATURE_SIZE = 64;
constexpr char SIGNATURE[] = "Zinc Data File Version 3.2";
constexpr size_t HEADER_MAJOR = 64;
constexpr size_t HEADER_MINOR = 65;
constexpr size_t HEADER_MAGIC = 66;
constexpr size_t HEADER_CREATED = 68;
constexpr size_t HEADER_CHANGED = 72;
constexpr size_t HEADER_GROUP_BLOCKS = 88;
constexpr size_t HEADER_GROUP_TABLE = 252;
constexpr size_t HEADER_GROUP_TABLE2 = 254;
constexpr uint16_t MAGIC = 0x05AF;
constexpr uint8_t MIN_MAJOR_VERSION = 3;
constexpr uint8_t CURRENT_MINOR_VERSION = 2;

constexpr uint32_t DIRECT_GROUPS = 82;
constexpr uint32_t GROUP_TABLE_ENTRIES = 512;
constexpr size_t GROUP_TABLE_BYTES = GROUP_TABLE_ENTRIES * 2;
constexpr uint32_t SINGLE_GROUP_LIMIT = DIRECT_GROUPS + GROUP_TABLE_ENTRIES;     // 594
constexpr uint32_t GROUP_LIMIT = SINGLE_GROUP_LIMIT + GROUP_TABLE_ENTRIES;       // 1106
static_assert(HEADER_GROUP_BLOCKS + DIRECT_GROUPS * 2 == HEADER_GROUP_TABLE);
static_assert(SINGLE_GROUP_LIMIT == 594 && GROUP_LIMIT == 1106);

constexpr size_t INODE_SIZE = 64;
constexpr uint32_t INODES_PER_GROUP = 16;
constexpr size_t GROUP_BYTES = INODE_SIZE * INODES_PER_GROUP;
constexpr uint32_t GROUP_SPAN_BLOCKS = GROUP_BYTES / BLOCK_SIZE;
constexpr uint32_t MAX_INODES = GROUP_LIMIT * INODES_PER_GROUP;
static_assert(GROUP_SPAN_BLOCKS == 4 && GROUP_TABLE_BYTES / BLOCK_SIZE == 4);

constexpr size_t INODE_OBJECT_SIZE = 0;
constexpr size_t INODE_CREATED = 4;
constexpr size_t INODE_CHANGED = 8;
constexpr size_t INODE_DIRECT = 12;
constexpr size_t INODE_SINGLE = 54;
constexpr size_t INODE_DOUBLE = 56;
constexpr size_t INODE_FLAGS = 60;
constexpr uint16_t INODE_DIRECTORY = 0x8000;

constexpr uint32_t DIRECT_BLOCKS = 21;
constexpr uint32_t TABLE_ENTRIES = BLOCK_SIZE / 2;                          // 128
constexpr uint32_t SINGLE_LIMIT = DIRECT_BLOCKS + TABLE_ENTRIES;            // 149
constexpr uint32_t MAX_OBJECT_BLOCKS = SINGLE_LIMIT + TABLE_ENTRIES * TABLE_ENTRIES;
static_assert(INODE_DIRECT + DIRECT_BLOCKS * 2 == INODE_SINGLE);
static_assert(SINGLE_LIMIT == 149);

// Directory entry: uint16 inode (WIDE_INODE: a uint32 inode follows), int16 class id,
// uint16, uint16, name string.
constexpr uint16_t WIDE_INODE = 0xFFFF;
constexpr int16_t ENTRY_CLASS_WINDOW = 1007;
constexpr int16_t ENTRY_CLASS_BITMAP = 21;
constexpr int16_t ENTRY_CLASS_ICON = 22;

// String: uint16 length word; low 15 bits the character count, bit 15 set for 16-bit
// characters of which the low byte is kept; no terminator.
constexpr uint16_t STRING_WIDE = 0x8000;
constexpr uint16_t STRING_COUNT_MASK = 0x7FFF;
constexpr size_t STRING_ID_MAX = 32;
constexpr size_t ENTRY_NAME_MAX = 64;

// Directories of the root.
constexpr char WINDOW_DIRECTORY[] = "~UIW_WINDOW";
constexpr char BITMAP_DIRECTORY[] = "~UI_BITMAP";
constexpr char ICON_DIRECTORY[] = "~UI_ICON";
constexpr char HELP_DIRECTORY[] = "~UI_HELP";
constexpr char PATH_SEPARATOR = '~';

}  // namespace screen_format
