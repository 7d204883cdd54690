/*
 * Turns screen source texts into the bytes of one screen file, or into a list of errors with their
 * places. CompileScreenFiles gathers all texts in a single ScreenSource, so a window may use an
 * image from another file, and passes it to CompileScreenSource. That function checks names, then
 * encodes the objects into a ScreenFileWriter, then builds the file; a stage starts only if the
 * one before added no error.
 */
#include "tools/screen_compiler.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "shell/screen_file/screen_format.h"
#include "tools/screen_file_writer.h"
#include "tools/screen_record_writer.h"

bool CompileScreenSource(const ScreenSource& source, std::vector<uint8_t>& file, std::vector<std::string>& errors) {
  namespace sf = screen_format;
  // The caller's list may already hold errors, so success is judged by growth and not by
  // emptiness.
  const size_t before = errors.size();
  std::map<std::string, std::string> windows, bitmaps, icons;  // name -> where first defined
  for (const SourceWindow& w : source.windows) {
    // emplace leaves an existing entry alone, so for a duplicate it->second is the place of the
    // first definition.
    auto [it, fresh] = windows.emplace(w.name, w.where);
    if (!fresh) errors.push_back(w.where + ": window " + w.name + " already defined at " + it->second);
  }
  for (const SourceImage& image : source.images) {
    auto& names = image.icon ? icons : bitmaps;
    auto [it, fresh] = names.emplace(image.name, image.where);
    if (!fresh)
      errors.push_back(image.where + ": " + (image.icon ? "icon " : "bitmap ") + image.name + " already defined at " +
                       it->second);
  }
  // The kit draws these icons itself when the file has no image of the name.
  static const std::set<std::string> kSystemIcons = {"EXCLAMATION", "QUESTION", "HAND", "ASTERISK"};
  for (const SourceImageUse& use : source.imageUses) {
    const auto& names = use.icon ? icons : bitmaps;
    if (use.icon && kSystemIcons.count(use.name)) continue;
    if (!names.count(use.name))
      errors.push_back(use.where + ": no " + (use.icon ? "icon " : "bitmap ") + use.name + " is defined");
  }
  if (errors.size() != before) return false;

  ScreenFileWriter writer;
  std::string why;
  for (const SourceWindow& w : source.windows) {
    std::vector<uint8_t> bytes;
    // The record is added only after it was encoded in full; whichever call fails has set `why`.
    if (!EncodeScreenRecord(w.record, bytes, &why) ||
        !writer.AddObject(sf::WINDOW_DIRECTORY, w.name, sf::ENTRY_CLASS_WINDOW, std::move(bytes), &why))
      errors.push_back(w.where + ": " + why);
  }
  for (const SourceImage& image : source.images) {
    if (!writer.AddObject(image.icon ? sf::ICON_DIRECTORY : sf::BITMAP_DIRECTORY, image.name,
                          image.icon ? sf::ENTRY_CLASS_ICON : sf::ENTRY_CLASS_BITMAP, EncodeScreenBitmap(image.bitmap),
                          &why))
      errors.push_back(image.where + ": " + why);
  }
  if (errors.size() != before) return false;
  if (!writer.Build(file, &why)) {
    errors.push_back("screen file: " + why);
    return false;
  }
  return true;
}

bool CompileScreenFiles(const std::vector<std::string>& paths, std::vector<uint8_t>& file,
                        std::vector<std::string>& errors) {
  ScreenSource source;
  bool ok = true;
  for (const std::string& path : paths) {
    // Binary mode leaves line ends as they are; the lexer skips carriage returns as blanks.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      errors.push_back(path + ": cannot be read");
      ok = false;
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The parse stands left of && so that later files are still parsed, and their errors reported,
    // after one has failed.
    ok = ParseScreenSource(text.str(), path, source, errors) && ok;
  }
  // Compiling after a failed file would report its images as undefined, so the step is skipped.
  return ok && CompileScreenSource(source, file, errors);
}
