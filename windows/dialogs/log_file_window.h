// The log-file window "RAIDSCRN.DAT~LOG_FILE": the tail of RAID.LOG with the server's and the
// adapter's names; Clear empties the log (after a question), Print prints the tail.
#pragma once

class MainWindow;

// Runs the window modally on `text` (the log tail, a zero-ended request buffer of
// NewRequestBuffer; freed here with FreeRequestBuffer).
void ShowLogFileWindow(MainWindow* main, char* text);
