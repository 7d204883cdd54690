// Writes screen files: the block file system of shell/screen_format.h with its header, inode
// groups (through the header and the single and double group tables), directories and
// objects (through direct, single- and double-indirect blocks). Objects are given as bytes;
// screen_record_writer.h encodes the records that go into them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ScreenFileWriter {
 public:
  struct Options {
    uint8_t majorVersion = 3;
    uint8_t minorVersion = 2;
    uint32_t time = 0;               // creation and change time of the header and inodes
    bool wideInodeNumbers = false;   // write every entry's inode as 0xFFFF and a uint32
  };

  // The root starts with the directories "UIW_WINDOW", "UI_BITMAP", "UI_ICON" and "UI_HELP".
  ScreenFileWriter();
  explicit ScreenFileWriter(Options options);

  // Creates the directory (and its parents) of a root path such as "~UIW_WINDOW" or "~A~B".
  bool AddDirectory(std::string_view path, std::string* why = nullptr);
  // Adds an object under `directory` (created when missing). False for a name that is taken,
  // empty or longer than 64 characters.
  bool AddObject(std::string_view directory, std::string_view name, int16_t classId, std::vector<uint8_t> bytes,
                 std::string* why = nullptr);

  // Lays out the file. False when it needs more inodes or blocks than the format can name,
  // or an object is larger than its blocks can hold.
  bool Build(std::vector<uint8_t>& out, std::string* why = nullptr) const;

 private:
  struct Node {
    std::string name;
    int16_t classId = 0;
    bool directory = false;
    std::vector<uint8_t> bytes;
    std::vector<size_t> children;
  };
  bool FindOrMakeDirectory(std::string_view path, bool make, size_t& node, std::string* why);

  Options options_;
  std::vector<Node> nodes_;
};
