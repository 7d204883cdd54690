// The configuration text: every logical drive of a configuration image put into words. It is
// written to RAID.CON after each successful configuration write (and then copied into
// RAID.LOG), written again for printing and for the windows that read the file back, and
// shown line by line in the list of the configuration window.
//
// RAID.CON grammar (text in the program's directory, rewritten whole, every line ended by a
// single "\n"; L is a label of 22 characters: the name, blanks up to the 21st character, ':'):
//   file    := "\n" count { drive }
//   count   := "Number Of Logical Drives: " <'0' + count> ". "
//   drive   := " " / "Logical Drive " <n, from 1>
//              / L"State" " " ("Optimal " | "Degraded " | "Dead ") " "
//              / L"RAID TYPE" " " <'0' + level> " "
//              / L"Write Policy" " " ("Write Back" | "Write Thru") " "
//              / L"Read Policy" " " ("Read Ahead" | "No Read Ahead" | "Adaptive Read Ahead") " "
//              / L"Cache Policy" " " ("Direct I/O" | "Caching I/O") " "
//              / L"Stripe Size" " " ("512 Bytes" | <1, 2, 4 .. 128> "K Bytes")
//              / L"No. of Stripes" " " <N> " "
//              / L"Size" " " <MB> "MB "
//              / "Component Physical Drives : " / " "
//              / { "RANK " <span level> " " { "        CHANNEL : " <channel + 1> ", TARGET : " <target> " " } }
// ('/' separates lines.) For each span level 0-3 the columns are listed in order up to the
// first column that has no drive at that level; a level without any drive prints no RANK line.
// The size is what the property windows show (LogicalDriveSizeMB).
//
// An image that breaks the image's limits still gives a text and never more than it holds: a
// count above 8 shows '?' and lists the 8 entries there are, a column count above 8 lists 8
// columns, span levels stop at 4, a logical drive without columns, or with a column of more
// than 4 span levels, shows a size of 0MB, and a state, RAID level, read policy, cache policy
// or stripe code the system does not know shows "?" in place of its text.
#pragma once

#include <string>
#include <vector>

#include "engine/config/config_image.h"

class UI_WINDOW_OBJECT;

// The lines of the text in order, without the leading empty line and without newlines.
std::vector<std::string> ConfigurationTextLines(const ConfigImage& image);
// RAID.CON byte for byte: the leading newline, then every line followed by a newline.
std::string ConfigurationText(const ConfigImage& image);

// With `listName` null: writes RAID.CON (LogFilePath) from the image. A file that cannot be
// opened shows "Unable to print" (OK and Cancel, the answer not used) and writes nothing.
// With a list name: finds that list by name in `window` and adds one button item per line
// (the line's length wide, the line as its text), in order, then redraws the list.
// Returns 0 when the text was written whole, 1 when the file could not be opened or written,
// or the list was not found.
int WriteConfigurationText(const ConfigImage& image, const char* listName, UI_WINDOW_OBJECT* window);
