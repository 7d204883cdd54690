// The file selection window "DIRECTORY_SERVICE": drives, the path of the directory shown and
// its subdirectories, the files matching a filter, a file-name field. Modal for the window
// manager; OK or Cancel hands the choice to the main window (SetSelectedFile) and sends it
// EV_FIRMWARE_NOT_IMPLEMENTED with the window, which the main window deletes.
#pragma once

#include <string>

#include "platform/kit/window.h"

class MainWindow;

class FileSelectionWindow : public UIW_WINDOW {
public:
  explicit FileSelectionWindow(MainWindow* owner);
  ~FileSelectionWindow() override;
  EVENT_TYPE Event(const UI_EVENT& event) override;

  MainWindow* owner;
  int currentDrive = 0;
  std::string currentDirectory;
};
