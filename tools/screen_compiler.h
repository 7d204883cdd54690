// Compiles screen sources into a screen file: windows into "~UIW_WINDOW" (entry class 1007),
// bitmaps into "~UI_BITMAP" (21), icons into "~UI_ICON" (22).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/screen_source.h"

// Checks the sources together (no name defined twice in a directory, every bitmap and icon
// that an object names is defined) and writes the file. False with errors otherwise.
bool CompileScreenSource(const ScreenSource& source, std::vector<uint8_t>& file, std::vector<std::string>& errors);
// Reads and parses every file, then compiles them into one screen file.
bool CompileScreenFiles(const std::vector<std::string>& paths, std::vector<uint8_t>& file,
                        std::vector<std::string>& errors);
