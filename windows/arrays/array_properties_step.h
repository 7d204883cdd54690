// The properties of one array of the edit array table, "RAIDSCRN.DAT~ARRAY_PROPERTIES", run
// modally with Previous and Next over the arrays of the table.
#pragma once

class AdapterWindow;

void ShowArrayPropertiesStep(AdapterWindow* panel, int array);
