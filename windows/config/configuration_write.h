// What a configuration write leaves behind once the adapter has taken it: the record of the
// write in RAID.LOG and the configuration text RAID.CON. The write itself (the request, its
// wait window and the re-read after a refusal) is the main window's; it calls this with the
// status the write ended with. The command engine has already marked a successful write in the
// process exit code (EXIT_CONFIG_WRITTEN).
#pragma once

#include <cstdint>

#include "engine/config/config_image.h"

class MainWindow;

constexpr const char* kConfigWriteLogLine = "!!!Writing Configuration File !!!";

// Status 0: RAID.LOG gets the timed line kConfigWriteLogLine, RAID.CON is written from
// `written` (the adapter image that was sent), and RAID.CON is copied into RAID.LOG between
// its asterisk lines. When RAID.CON cannot be written ("Unable to print" has been shown), the
// copy is left out, so that an older RAID.CON never stands in RAID.LOG for this write.
// Any other status touches neither file.
// Returns 0 for status 0, else 1.
int RecordConfigurationWrite(int32_t status, const ConfigImage& written);

// Writes the adapter image of the main window's adapter panel to the adapter (the caller has
// committed the edits into it) under the wait window "Writing Configuration. Please Wait ...".
// A refusal shows "   Failed to Configure. " and re-reads the adapter. Returns 0 written,
// 1 failed (and 1 without a main window or panel).
int WriteConfiguration(MainWindow* main);
