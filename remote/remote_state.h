// The program-wide state of the remote server link. User-interface thread only.
#pragma once

class ModemLine;

// The line every wait loop polls; null while working locally (the program opens no line).
// Whoever sets it owns the line and clears it before deleting the line.
extern ModemLine* ActiveModemLine;

// Everything above back to its start value (tests; the program starts with them).
void ResetRemoteStateForTest();
