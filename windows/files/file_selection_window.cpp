#include "windows/files/file_selection_window.h"

FileSelectionWindow::FileSelectionWindow(MainWindow* main) : UIW_WINDOW(0, 0, 10, 10), owner(main) {}
FileSelectionWindow::~FileSelectionWindow() = default;
EVENT_TYPE FileSelectionWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
