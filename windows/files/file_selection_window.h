// The file selection window "DIRECTORY_SERVICE": drives, the path of the directory shown and
// its subdirectories, the files matching a filter, a file-name field. Modal for the window
// manager; OK or Cancel hands the choice to the main window (SetSelectedFile) and sends it
// EV_FIRMWARE_NOT_IMPLEMENTED with the window, which the main window deletes.
//
// The window keeps the directory it shows itself (Windows-form, "h:\fw"): the process's
// current directory never moves, so the program's own files stay found in its folder.
#pragma once

#include <deque>
#include <string>

#include "platform/kit/window.h"

class MainWindow;
class UIW_VT_LIST;

constexpr const char* FILE_SELECTION_SCREEN = "DIRECTORY_SERVICE";
constexpr EVENT_TYPE EV_FILE_OK = 10001;
constexpr EVENT_TYPE EV_FILE_CANCEL = 10002;
constexpr EVENT_TYPE EV_FILE_HELP = 10003;
constexpr EVENT_TYPE EV_FILE_DRIVE_CHOSEN = 10004;
constexpr EVENT_TYPE EV_FILE_DIRECTORY_CHOSEN = 10005;
constexpr EVENT_TYPE EV_FILE_PICKED = 10006;
constexpr EVENT_TYPE EV_FILE_FILTER = 10007;
constexpr int FILE_SELECTION_HELP_CONTEXT = 15;
constexpr int DRIVE_ITEM_NUMBER = 10100;  // + the drive index
// The longest path the window hands on; a longer one is refused as a bad name, never cut.
constexpr size_t FILE_SELECTION_PATH_MAX = 4095;

class FileSelectionWindow : public UIW_WINDOW {
public:
  explicit FileSelectionWindow(MainWindow* owner);
  ~FileSelectionWindow() override;
  EVENT_TYPE Event(const UI_EVENT& event) override;

  // The directory shown, a backslash unless it ends with one, and the file-name field's text.
  std::string BuildPath() const;
  void FillDriveList();
  void FillDirectoryList();
  void FillFileList();
  // The drive's root becomes the directory shown; false when it cannot be read.
  bool SelectDrive(int index);
  // A Windows-form path, or a name inside the directory shown; false when it cannot be read.
  bool SelectDirectory(const std::string& path);
  // The lists' items reach the window with an event and its text.
  void Post(EVENT_TYPE code, const std::string& text);

  UIW_VT_LIST* List(uint16_t number) const;
  UI_WINDOW_OBJECT* Field(uint16_t number) const;

  MainWindow* owner;
  int currentDrive = 0;
  std::string currentDirectory;

private:
  std::deque<std::string> texts_;
};

// FilenameCallback, FilterCallback and DirectoryCompare of the screen file.
EVENT_TYPE FileNameEntered(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);
EVENT_TYPE FilterEntered(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);
int CompareDirectoryItems(ListElement* a, ListElement* b);
