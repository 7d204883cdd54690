// The windows that put the configuration into words: the configuration window
// "RAIDSCRN.DAT~DISPLAY_CONFIG", which lists the configuration text line by line, and the
// printout of RAID.CON.
#pragma once

#include "engine/config/config_image.h"

// Shows the text of `image` (null: the adapter panel's display image) in the list PROP_LIST
// of "RAIDSCRN.DAT~DISPLAY_CONFIG", headed by the server's name (null: the server combo's
// current one) and the adapter's (null: the adapter panel's), and runs it modally until OK.
void ShowConfigurationWindow(const ConfigImage* image, const char* serverName, const char* adapterName);

// Writes RAID.CON from the display image and prints it (PrintTextFile on "RAID.CON").
void PrintConfiguration();
