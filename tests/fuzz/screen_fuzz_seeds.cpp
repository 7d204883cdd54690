// Writes the seed corpus of the screen-file fuzz target into DIR:
//   screen_fuzz_seeds DIR SOURCE.scr...
// the compiled sources, a file whose objects need single- and double-indirect blocks (with
// wide inode numbers and version 3.0), and a bare window record and bitmap.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/screen_file/screen_format.h"
#include "tools/screen_compiler.h"
#include "tools/screen_file_writer.h"
#include "tools/screen_record_writer.h"

namespace {

// A failed open and a short write both end in the message and false; an empty vector counts as
// written, since 0 bytes asked equals 0 bytes written.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) std::fclose(f);
  if (!ok) std::fprintf(stderr, "screen_fuzz_seeds: cannot write %s\n", path.c_str());
  return ok;
}

// The 32000-character text makes up the bulk of the record. Children are pushed by copy, so each
// one must be filled in before it is added: item before menu, menu before w.
ScreenObjectRecord LargeWindow() {
  ScreenObjectRecord w;
  w.hasDisplayMetrics = true;
  w.common.stringId = "LARGE";
  ScreenObjectRecord text;
  text.classId = ScreenClass::UIW_TEXT;
  text.common.stringId = "LOGTEXT";
  text.maxLength = 32000;
  text.text = std::string(32000, 'L');
  w.children.push_back(text);
  ScreenObjectRecord item;
  item.classId = ScreenClass::UIW_POP_UP_ITEM;
  item.text = "&Rebuild";
  item.inner.emplace_back();
  item.inner.back().classId = ScreenClass::UIW_POP_UP_MENU;
  ScreenObjectRecord menu;
  menu.classId = ScreenClass::UIW_POP_UP_MENU;
  menu.children.push_back(item);
  w.children.push_back(menu);
  return w;
}

}  // namespace

// Seeds are saved as they are made, so a failure returns 1 and leaves the earlier ones in DIR.
int main(int argc, char** argv) {
  namespace sf = screen_format;
  if (argc < 2) {
    std::fprintf(stderr, "usage: screen_fuzz_seeds DIR SOURCE.scr...\n");
    return 2;
  }
  const std::string dir = argv[1];
  // With DIR alone the range is empty, and screens.dat is skipped.
  std::vector<std::string> sources(argv + 2, argv + argc);
  std::vector<std::string> errors;
  std::vector<uint8_t> file;
  if (!sources.empty()) {
    if (!CompileScreenFiles(sources, file, errors)) {
      for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
      return 1;
    }
    if (!Save(dir + "/screens.dat", file)) return 1;
  }

  std::vector<uint8_t> record;
  std::string why;
  if (!EncodeScreenRecord(LargeWindow(), record, &why)) {
    std::fprintf(stderr, "screen_fuzz_seeds: %s\n", why.c_str());
    return 1;
  }
  ScreenBitmap bitmap{100, 60, std::vector<uint8_t>(6000)};
  // Values run from 0 to 15, with 255 at every 17th pixel: i = 16 gives 255, i = 17 gives 1, i =
  // 33 gives 255 again.
  for (size_t i = 0; i < bitmap.pixels.size(); ++i) bitmap.pixels[i] = static_cast<uint8_t>(i % 17 == 16 ? 255 : i % 16);
  ScreenFileWriter writer(ScreenFileWriter::Options{3, 0, 0, true});
  // The chain stops at the first failure, so why tells of that step. The fuzz target asks for
  // OK.ICO by name in the bitmap directory; keep the two the same.
  if (!writer.AddObject(sf::WINDOW_DIRECTORY, "LARGE", sf::ENTRY_CLASS_WINDOW, record, &why) ||
      !writer.AddObject(sf::BITMAP_DIRECTORY, "OK.ICO", sf::ENTRY_CLASS_BITMAP, EncodeScreenBitmap(bitmap), &why) ||
      !writer.Build(file, &why)) {
    std::fprintf(stderr, "screen_fuzz_seeds: %s\n", why.c_str());
    return 1;
  }
  if (!Save(dir + "/large.dat", file)) return 1;
  // A record cut short after 64 bytes; begin() + 64 needs the encoded window to be at least that
  // long.
  std::vector<uint8_t> small(record.begin(), record.begin() + 64);
  if (!Save(dir + "/record.bin", small)) return 1;
  ScreenBitmap tiny{3, 2, {0, 255, 20, 12, 7, 15}};
  if (!Save(dir + "/bitmap.bin", EncodeScreenBitmap(tiny))) return 1;
  return 0;
}
