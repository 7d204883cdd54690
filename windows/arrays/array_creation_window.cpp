#include "windows/arrays/array_creation_window.h"

// Not built yet: the window loads and does nothing of its own.
ArrayCreationWindow::ArrayCreationWindow(const char* screenName, AdapterWindow* panel)
    : UIW_WINDOW(screenName), backup(new ArrayTable{}), panel(panel) {}
ArrayCreationWindow::~ArrayCreationWindow() = default;
EVENT_TYPE ArrayCreationWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
void ArrayCreationWindow::ShowArrayIcon(int /*members*/, int /*array*/) {}
void ArrayCreationWindow::DisableInput(int /*firstChannel*/) {}
EVENT_TYPE ArrayMemberCallback(UI_WINDOW_OBJECT* /*row*/, UI_EVENT& /*event*/, EVENT_TYPE ccode) { return ccode; }
