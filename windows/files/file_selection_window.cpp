/*
 * Lets the user walk drives and directories and choose a file, with the place shown kept in
 * currentDirectory and currentDrive. The list items' callbacks change nothing themselves: they
 * queue an event and its text through Post, and Event takes the oldest text when it handles such
 * an event, so texts and events have to stay in the same order. A drive or directory is taken over
 * only after it proves readable, and then the directory and file lists are filled again. OK tests
 * the file before the owner gets its path.
 */
#include "windows/files/file_selection_window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "windows/files/file_find.h"

namespace {

// Field and List look these numbers up with FindNumber, so they have to agree with the objects of
// the screen; where no object answers, the step that wanted it is skipped.
constexpr uint16_t kFileNameField = 2;
constexpr uint16_t kDirectoryShown = 4;
constexpr uint16_t kFileList = 5;
constexpr uint16_t kDirectoryList = 7;
constexpr uint16_t kFilterField = 11;
constexpr uint16_t kDriveList = 15;
constexpr int kRowBadFileName = 56;
constexpr int kItemWidth = 200;

// A directory list item; the elements of the path shown sort before the subdirectories.
class DirectoryItem : public UIW_BUTTON {
public:
  DirectoryItem(const std::string& name, bool element, USER_FUNCTION callback, const char* bitmap)
      : UIW_BUTTON(0, 0, kItemWidth, name.c_str(), 0x50, 0, callback, 0, bitmap), pathElement(element) {}
  bool pathElement;
};

// Climbs from the object through its parents, so an item finds the window through the list that
// holds it; null when no file selection window is above it.
FileSelectionWindow* WindowOf(UI_WINDOW_OBJECT* object) {
  for (UI_WINDOW_OBJECT* up = object; up != nullptr; up = up->parent)
    if (auto* window = dynamic_cast<FileSelectionWindow*>(up)) return window;
  return nullptr;
}

// The end of the queue keeps events in the order they were put, which Post and the two closing
// events rely on. Without an event manager the event is dropped.
void PutAtTail(const UI_EVENT& event) {
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

EVENT_TYPE DriveItemCallback(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT)
    if (FileSelectionWindow* window = WindowOf(object)) window->Post(EV_FILE_DRIVE_CHOSEN, object->Text());
  return ccode;
}

EVENT_TYPE ChildDirectoryCallback(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_DOUBLE_CLICK)
    if (FileSelectionWindow* window = WindowOf(object)) window->Post(EV_FILE_DIRECTORY_CHOSEN, object->Text());
  return ccode;
}

// The path from the drive to this element of the directory shown.
EVENT_TYPE PathElementCallback(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode != KE_DOUBLE_CLICK) return ccode;
  FileSelectionWindow* window = WindowOf(object);
  auto* list = dynamic_cast<UIW_VT_LIST*>(object->parent);
  if (window == nullptr || list == nullptr) return ccode;
  std::string path;
  // The elements lie at the head of the list because CompareDirectoryItems sorts them there, so
  // the walk may stop at the first subdirectory. With "h:", "fw", "old" in the list, a double
  // click on "fw" gives "h:\fw".
  for (size_t i = 0; i < list->ItemCount(); ++i) {
    auto* item = dynamic_cast<DirectoryItem*>(list->Item(i));
    if (item == nullptr || !item->pathElement) break;
    if (!path.empty()) path += '\\';
    path += item->Text();
    if (item == object) break;
  }
  if (path.size() == 2) path += '\\';  // the drive alone: its root
  window->Post(EV_FILE_DIRECTORY_CHOSEN, path);
  return ccode;
}

EVENT_TYPE FileItemCallback(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  FileSelectionWindow* window = WindowOf(object);
  if (window == nullptr) return ccode;
  if (ccode == KE_SELECT || ccode == KE_DOUBLE_CLICK) window->Post(EV_FILE_PICKED, object->Text());
  // Queued after EV_FILE_PICKED, so the name field already holds this file when EV_FILE_OK builds
  // the path from it.
  if (ccode == KE_DOUBLE_CLICK) PutAtTail(UI_EVENT(EV_FILE_OK));
  return ccode;
}

// The Windows-form path of the process's current directory: on the drive whose root is its
// longest prefix; the first drive's root when none holds it.
std::string StartDirectory(int* drive) {
  std::error_code error;
  // The error code keeps a failure from throwing; the path is then empty.
  const std::string cwd = std::filesystem::current_path(error).string();
  const DriveEntry* best = nullptr;
  for (const DriveEntry& d : Drives()) {
    if (d.kind == DRIVE_NOT_LISTED) continue;
    std::string root = d.root;
    // The slash at the end goes, so that "/home/u/" and "/home/u" compare alike; "/" itself stays.
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    // A prefix counts only when it ends at a slash: "/home/u" holds "/home/u/fw" but not
    // "/home/user2". The root "/" is its own slash and needs no further test.
    const bool inside = cwd == root || (cwd.compare(0, root.size(), root) == 0 &&
                                        (root == "/" || (cwd.size() > root.size() && cwd[root.size()] == '/')));
    if (inside && (best == nullptr || root.size() > best->root.size())) best = &d;
  }
  if (best == nullptr) {
    for (const DriveEntry& d : Drives())
      if (d.kind != DRIVE_NOT_LISTED) {
        *drive = d.letter - 'a';
        return std::string(1, d.letter) + ":\\";
      }
    *drive = 2;
    // The index 2 and the letter c have to agree, since currentDrive and currentDirectory are both
    // set from here.
    return "c:\\";
  }
  std::string root = best->root;
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  // When the directory is the root itself, root.size() + 1 lies past the end and substr would
  // throw; min gives an empty rest and so "h:\". Otherwise "/home/u/fw" under "/home/u" leaves
  // "fw".
  std::string rest = root == "/" ? cwd.substr(1) : cwd.substr(std::min(cwd.size(), root.size() + 1));
  std::replace(rest.begin(), rest.end(), '/', '\\');
  *drive = best->letter - 'a';
  return std::string(1, best->letter) + ":\\" + rest;
}

bool ReadableDirectory(const std::string& windowsPath) {
  const std::string native = NativePath(windowsPath);
  // An unknown drive has no native path, so it counts as unreadable.
  if (native.empty()) return false;
  std::error_code error;
  // Listing a directory needs the read permission, reaching the entries in it the execute
  // permission; both are asked for.
  return std::filesystem::is_directory(native, error) && ::access(native.c_str(), R_OK | X_OK) == 0;
}

// "h:\fw\" -> "h:\fw"; a drive's root keeps its backslash.
std::string Tidy(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  if (path.size() == 2) path += '\\';
  // The letter is made small because SelectDirectory takes the drive index from it: "H:\fw"
  // becomes "h:\fw", and 'h' - 'a' is 7.
  if (!path.empty()) path[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  return path;
}

}  // namespace

FileSelectionWindow::FileSelectionWindow(MainWindow* main) : UIW_WINDOW(FILE_SELECTION_SCREEN), owner(main) {
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  // Has to come before the fills below: they read currentDrive and currentDirectory.
  currentDirectory = StartDirectory(&currentDrive);
  StyleHelpPrompts(this);
  // The window must outlive its own KE_CLOSE, because the event queued after it still carries this
  // pointer to the main window.
  woAdvancedFlags |= WOAF_MODAL | WOAF_NO_DESTROY;
  if (UI_WINDOW_OBJECT* shown = Field(kDirectoryShown)) shown->SetText(currentDirectory.c_str());
  for (uint16_t field : {kFileNameField, kFilterField})
    if (UI_WINDOW_OBJECT* object = Field(field)) object->SetText("*.*");
  FillDriveList();
  FillDirectoryList();
  FillFileList();
}

// Nothing to put back: the process's directory was never moved.
FileSelectionWindow::~FileSelectionWindow() = default;

UIW_VT_LIST* FileSelectionWindow::List(uint16_t number) const {
  return dynamic_cast<UIW_VT_LIST*>(const_cast<FileSelectionWindow*>(this)->FindNumber(number));
}
UI_WINDOW_OBJECT* FileSelectionWindow::Field(uint16_t number) const {
  return const_cast<FileSelectionWindow*>(this)->FindNumber(number);
}

void FileSelectionWindow::Post(EVENT_TYPE code, const std::string& text) {
  // One text for one event, the text first. An event that takes a text must be sent through here,
  // or it would take the text of another one or find none.
  texts_.push_back(text);
  PutAtTail(UI_EVENT(code));
}

std::string FileSelectionWindow::BuildPath() const {
  std::string path = currentDirectory;
  if (path.empty() || path.back() != '\\') path += '\\';
  if (UI_WINDOW_OBJECT* name = Field(kFileNameField)) path += name->Text();
  return path;
}

void FileSelectionWindow::FillDriveList() {
  UIW_VT_LIST* list = List(kDriveList);
  if (list == nullptr) return;
  list->QueryInfo(INFO_CLEAR_LIST, nullptr);
  UI_WINDOW_OBJECT* current = nullptr;
  FileFindRecord record;
  for (int found = FindFirstEntry("", record, ENTRY_DRIVES); found == 0; found = FindNextEntry(record, ENTRY_DRIVES)) {
    const char* bitmap = record.kind == ENTRY_REMOVABLE_DRIVE ? "softDrive"
                         : record.kind == ENTRY_NETWORK_DRIVE ? "networkDrive"
                                                              : "hardDrive";
    auto* item = new UIW_BUTTON(0, 0, kItemWidth, record.name.c_str(), 0x40, 0, DriveItemCallback, 0, bitmap);
    const int index = record.name[0] - 'a';
    // The number lets Event find the item of a drive again: 'h' has index 7 and so number 10107.
    item->numberID = static_cast<uint16_t>(DRIVE_ITEM_NUMBER + index);
    list->Add(item);
    if (index == currentDrive) current = item;
  }
  if (current != nullptr) list->SetCurrentItem(current);
  // Only a list that has a native window is redrawn, so the fill can also run before there is one.
  if (list->hwnd) list->Redisplay();
}

void FileSelectionWindow::FillDirectoryList() {
  UIW_VT_LIST* list = List(kDirectoryList);
  if (list == nullptr) return;
  list->QueryInfo(INFO_CLEAR_LIST, nullptr);
  std::vector<std::string> elements;
  // Cuts the path at its backslashes and drops empty pieces: "h:\fw\old" gives "h:", "fw", "old",
  // and "h:\" gives "h:" alone.
  for (size_t start = 0; start <= currentDirectory.size();) {
    size_t end = currentDirectory.find('\\', start);
    if (end == std::string::npos) end = currentDirectory.size();
    if (end > start) elements.push_back(currentDirectory.substr(start, end - start));
    start = end + 1;
  }
  DirectoryItem* last = nullptr;
  for (size_t i = 0; i < elements.size(); ++i) {
    const bool isLast = i + 1 == elements.size();
    last = new DirectoryItem(elements[i], true, PathElementCallback, isLast ? "currentDirectory" : "parentDirectory");
    if (isLast) last->woStatus |= WOS_SELECTED;
    list->Add(last);
  }
  FileFindRecord record;
  std::string pattern = currentDirectory;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  pattern += "*.*";
  for (int found = FindFirstEntry(pattern, record, ENTRY_DIRECTORY); found == 0;
       found = FindNextEntry(record, ENTRY_DIRECTORY))
    list->Add(new DirectoryItem(record.name, false, ChildDirectoryCallback, "childDirectory"));
  // The directory shown becomes the current item only after the subdirectories are in the list
  // too.
  if (last != nullptr) list->SetCurrentItem(last);
  if (list->hwnd) list->Redisplay();
}

void FileSelectionWindow::FillFileList() {
  UIW_VT_LIST* list = List(kFileList);
  if (list == nullptr) return;
  list->QueryInfo(INFO_CLEAR_LIST, nullptr);
  UI_WINDOW_OBJECT* filterField = Field(kFilterField);
  std::string filter = filterField != nullptr ? filterField->Text() : "";
  if (filter.empty()) filter = "*.*";
  std::string directory = currentDirectory;
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  FileFindRecord record;
  // The search itself takes every file, and the user's filter is applied to the names afterwards.
  for (int found = FindFirstEntry(directory + "*.*", record, ENTRY_FILE); found == 0;
       found = FindNextEntry(record, ENTRY_FILE))
    if (FilterMatches(filter, record.name))
      list->Add(new UIW_BUTTON(0, 0, kItemWidth, record.name.c_str(), 0x50, 0, FileItemCallback, 0));
  if (list->hwnd) list->Redisplay();
}

bool FileSelectionWindow::SelectDrive(int index) {
  if (DriveKind(index) == DRIVE_NOT_LISTED) return false;
  const std::string root = std::string(1, static_cast<char>('a' + index)) + ":\\";
  if (!ReadableDirectory(root)) return false;
  // Drive and directory change together and only after both checks, so a refused drive leaves the
  // window where it was.
  currentDrive = index;
  currentDirectory = root;
  return true;
}

bool FileSelectionWindow::SelectDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::string full = path;
  // A colon in second place marks a full path; anything else is joined to the directory shown, so
  // "old" in "h:\fw" becomes "h:\fw\old".
  if (!(path.size() >= 2 && path[1] == ':')) {
    full = currentDirectory;
    if (full.back() != '\\') full += '\\';
    full += path;
  }
  full = Tidy(full);
  if (full.size() > FILE_SELECTION_PATH_MAX || !ReadableDirectory(full)) return false;
  // ReadableDirectory has accepted the drive by now, so the first character is a known letter and
  // the index fits the path.
  currentDrive = full[0] - 'a';
  currentDirectory = full;
  return true;
}

EVENT_TYPE FileSelectionWindow::Event(const UI_EVENT& event) {
  auto takeText = [this] {
    std::string text;
    if (!texts_.empty()) {
      text = texts_.front();
      texts_.pop_front();
    }
    return text;
  };
  auto showDirectory = [this] {
    if (UI_WINDOW_OBJECT* shown = Field(kDirectoryShown)) {
      shown->SetText(currentDirectory.c_str());
      shown->Redisplay();
    }
    FillDirectoryList();
    FillFileList();
  };
  switch (event.type) {
    case EV_FILE_OK: {
      const std::string path = BuildPath();
      // A path that is too long becomes an empty native path, which takes the same way out as a
      // bad name.
      const std::string native = path.size() <= FILE_SELECTION_PATH_MAX ? NativePath(path) : "";
      std::error_code error;
      bool readable = !native.empty() && std::filesystem::is_regular_file(native, error);
      // Being a regular file does not prove that it may be read, so it is opened once as a trial.
      if (readable) readable = std::ifstream(native, std::ios::binary).is_open();
      if (!readable) {
        ShowMessage(nullptr, "Invalid FileName", MessageTable[kRowBadFileName].kind, EV_OK, 0, 1,
                    MessageTable[kRowBadFileName].sound, MessageTable[kRowBadFileName].text);
        return event.type;
      }
      // The owner gets the Windows-form path; the native one serves only for the tests above.
      if (owner != nullptr) owner->SetSelectedFile(path.c_str());
      // The close is queued before the notice, since the main window deletes this window on the
      // notice.
      PutAtTail(UI_EVENT(KE_CLOSE));
      PutAtTail(UI_EVENT(EV_FIRMWARE_NOT_IMPLEMENTED, 0, 0, this));
      return event.type;
    }
    case EV_FILE_CANCEL:
      if (owner != nullptr) owner->SetSelectedFile(nullptr);
      PutAtTail(UI_EVENT(KE_CLOSE));
      PutAtTail(UI_EVENT(EV_FIRMWARE_NOT_IMPLEMENTED, 0, 0, this));
      return event.type;
    case EV_FILE_HELP:
      WinHelpA(hwnd, "RAID.HLP", HELP_CONTEXT, FILE_SELECTION_HELP_CONTEXT);
      return event.type;
    case EV_FILE_PICKED:
      if (UI_WINDOW_OBJECT* name = Field(kFileNameField)) name->SetText(takeText().c_str());
      return event.type;
    case EV_FILE_FILTER: {
      const std::string filter = takeText();
      // The field is set first because FillFileList reads the filter from it, not from the event.
      if (UI_WINDOW_OBJECT* field = Field(kFilterField)) field->SetText(filter.c_str());
      FillFileList();
      if (UI_WINDOW_OBJECT* name = Field(kFileNameField)) name->SetText(filter.c_str());
      return event.type;
    }
    case EV_FILE_DRIVE_CHOSEN: {
      const std::string drive = takeText();
      // The text is a drive's name such as "h:", which gives 7; an empty text gives -1 and is
      // refused like an unreadable drive.
      const int index = drive.empty() ? -1 : std::tolower(static_cast<unsigned char>(drive[0])) - 'a';
      if (index < 0 || index > 25 || !SelectDrive(index)) {
        // The drive cannot be read: the one shown before is current again.
        if (UIW_VT_LIST* list = List(kDriveList))
          if (UI_WINDOW_OBJECT* item = list->FindNumber(static_cast<uint16_t>(DRIVE_ITEM_NUMBER + currentDrive)))
            list->SetCurrentItem(item);
        return event.type;
      }
      showDirectory();
      return event.type;
    }
    case EV_FILE_DIRECTORY_CHOSEN:
      if (SelectDirectory(takeText())) showDirectory();
      return event.type;
    default:
      return UIW_WINDOW::Event(event);
  }
}

EVENT_TYPE FileNameEntered(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  // OK is queued rather than carried out here, so the path is tested and the window closed outside
  // the field's callback.
  if (ccode == KE_SELECT) PutAtTail(UI_EVENT(EV_FILE_OK));
  return ccode;
}

EVENT_TYPE FilterEntered(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT && object != nullptr)
    if (FileSelectionWindow* window = WindowOf(object)) window->Post(EV_FILE_FILTER, object->Text());
  return ccode;
}

// Both elements must be window objects, for the first cast is not checked. An object that is no
// DirectoryItem counts as an empty name.
int CompareDirectoryItems(ListElement* a, ListElement* b) {
  auto* first = dynamic_cast<DirectoryItem*>(static_cast<UI_WINDOW_OBJECT*>(a));
  auto* second = dynamic_cast<DirectoryItem*>(static_cast<UI_WINDOW_OBJECT*>(b));
  // The path's elements keep the order they were added in, before every subdirectory.
  if (first != nullptr && first->pathElement) return second != nullptr && second->pathElement ? 0 : -1;
  if (second != nullptr && second->pathElement) return 1;
  const char* x = first != nullptr ? first->Text() : "";
  const char* y = second != nullptr ? second->Text() : "";
  // The names are compared byte by byte, so capitals come before small letters: "Zoo" stands
  // before "abc".
  return std::string(x).compare(y);
}
