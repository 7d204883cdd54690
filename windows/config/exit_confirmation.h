// The questions asked before the program ends or leaves a server: save the edited
// configuration, and may the session end at all.
#pragma once

class MainWindow;

// 0 stay, 1 saved (or tried to: a failed write has shown its message), 2 left without saving.
// With nothing modified: 2 at once. "RAIDSCRN.DAT~SAVE_AND_EXIT" asks otherwise.
int AskSaveAndExit(MainWindow* main);

// 1 when the program may end, 0 when it stays: pending work refuses ("Some works are still
// pending. Exit Aborted."), a waiting request refuses silently, every logical drive never
// initialized asks once, a modified configuration goes through AskSaveAndExit, and otherwise
// the user confirms "This will end this session !".
int ConfirmExit(MainWindow* main);
