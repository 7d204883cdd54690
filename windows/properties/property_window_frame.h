// What the property windows share: building a window from the screen file with the wait
// cursor, filling its value prompts and lists, waiting for one adapter request with the
// windows alive, and taking the window down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/requests/request_block.h"
#include "platform/kit/window.h"

class AdapterWindow;

// The window `name` of the screen file, centred, its help prompts styled; not attached. A
// close by the kit only takes it off the screen: the caller deletes it (EndPropertyWindow).
UIW_WINDOW* BuildPropertyWindow(const char* name);
// Takes the window off the window manager when it is still attached, and deletes it.
void EndPropertyWindow(UIW_WINDOW* window);
// The prompt `name` gets `text` and the prompt style (2 for values); a missing prompt is skipped.
void ShowValue(UI_WINDOW_OBJECT* window, const char* name, const std::string& text, int style = 2);
// The list `name` emptied and given one text row per line, then redisplayed.
void FillListRows(UI_WINDOW_OBJECT* window, const char* name, const std::vector<std::string>& lines);
// The texts of the list's rows, in order (tests and callers that read what is shown).
std::vector<std::string> ListRowTexts(UI_WINDOW_OBJECT* window, const char* name);
// Shows the screen bitmap `picture` in the object `name` and keeps its name there.
void ShowPicture(UI_WINDOW_OBJECT* window, const char* name, const char* picture);

// Queues `code` for `arg` with `data` as the block's data and waits for it through the
// panel's request queue (EV_POLL_NOW to the poll device first with `pollNow`), the windows
// kept alive meanwhile. 0 when the request ended with status 0; the block's status is left.
int RunPropertyRequest(AdapterWindow* panel, RequestBlock* block, int32_t code, int32_t arg, void* data,
                       bool pollNow);

// Rows of the program's message table through the panel's host (OK, and Cancel when
// `cancelCode` is not 0): the code of the button pressed, or -1.
int ShowMessageRows(AdapterWindow* panel, int firstRow, int secondRow, int cancelCode = 0);
// " !!! Error in System !!!" / "   Failed to Configure. ", OK only.
void ShowFailedToConfigure(AdapterWindow* panel);
