// The file selection window over a drive table of scratch folders, opened and closed by the
// main window: drives, the directory shown and its children, the filter, the choice handed on
// and the process's directory left where it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/kit/controls.h"
#include "shell/event_codes.h"
#include "tests/shell/main_window/main_window_fixture.h"
#include "windows/files/file_find.h"
#include "windows/files/file_selection_window.h"

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// A null list gives an empty vector, so a missing control fails the comparison instead of being
// dereferenced.
std::vector<std::string> Texts(UIW_VT_LIST* list) {
  std::vector<std::string> texts;
  for (size_t i = 0; list && i < list->ItemCount(); ++i) texts.push_back(list->Item(i)->Text());
  return texts;
}

// The drive table maps letters to scratch folders, so h:\fw in the window is h/fw below root. The
// table and the process's directory are shared by the whole process, which is why SetUp changes
// both and TearDown puts both back.
class FileSelectionTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    adapter.AddDisk(0, 0);
    root = scratch.PathOf("drives");
    // Drives e and x get no folder. The first is marked as not listed in the table, and the second
    // stands for a removable drive without a medium.
    for (const char* d : {"c", "d", "h/fw", "h/.hidden", "h/ro", "n"}) fs::create_directories(root + "/" + d);
    WriteFile(root + "/h/fw/fw.bin", "firmware");
    WriteFile(root + "/h/fw/notes.txt", "notes");
    WriteFile(root + "/h/top.txt", "top");
    ::chmod((root + "/h/ro").c_str(), 0555);
    SetDrives({{'c', root + "/c", ENTRY_FIXED_DRIVE},
               {'d', root + "/d", ENTRY_REMOVABLE_DRIVE},
               {'e', root + "/e", DRIVE_NOT_LISTED},  // a CD-ROM
               {'h', root + "/h", ENTRY_FIXED_DRIVE},
               {'n', root + "/n", ENTRY_NETWORK_DRIVE},
               {'x', root + "/no-medium", ENTRY_REMOVABLE_DRIVE}});
    // Remembered before the move. The directory entered next is where the selection window is
    // expected to open.
    before = fs::current_path();
    fs::current_path(root + "/h/fw");
  }
  void TearDown() override {
    // The process leaves the scratch folder first, before the base class's TearDown runs.
    fs::current_path(before);
    ::chmod((root + "/h/ro").c_str(), 0755);
    RestoreDefaultDrives();
    MainWindowTest::TearDown();
  }
  // Post only queues an event, so its effect shows after a pump. The limit of 100 ends the loop
  // even when handling an event keeps producing new ones.
  void Pump() {
    UI_EVENT event;
    for (int i = 0; i < 100 && events->Get(event, Q_NO_BLOCK) == 0; ++i) windows->Event(event);
  }
  // Gives null when the front window is of another kind, which is how the tests see whether the
  // selection window is up.
  FileSelectionWindow* Window() { return dynamic_cast<FileSelectionWindow*>(Front()); }
  void Answer(const std::string& line) {
    user.Then(line, [line] { return MessageShown(line); }, [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  }

  std::string root;
  fs::path before;
};

TEST_F(FileSelectionTest, DrivesDirectoriesFilterAndTheChoiceHandedOn) {
  Open();
  main->Event(UI_EVENT(EV_SELECT_FIRMWARE_FILE));
  FileSelectionWindow* window = Window();
  ASSERT_NE(window, nullptr);
  // The window starts from the process's directory and shows it as a drive path, not as the native
  // one.
  EXPECT_EQ(window->currentDirectory, "h:\\fw");
  EXPECT_EQ(window->Field(4)->Text(), std::string("h:\\fw"));
  // List 15 holds the drives. Drive x is listed although its folder does not exist, because
  // listing goes by the kind in the table and the medium matters only when the drive is chosen.
  EXPECT_EQ(Texts(window->List(15)), (std::vector<std::string>{"c:", "d:", "h:", "n:", "x:"})) << "no CD-ROM";
  EXPECT_STREQ(window->List(15)->CurrentItem()->Text(), "h:");
  EXPECT_EQ(dynamic_cast<UIW_BUTTON*>(window->List(15)->Item(1))->bitmapName, "softDrive");
  EXPECT_EQ(dynamic_cast<UIW_BUTTON*>(window->List(15)->Item(3))->bitmapName, "networkDrive");
  // List 7 holds the path from the drive down to the current directory, followed by its children.
  // In h:\fw that is "h:" and "fw", while in the root it is "h:" and the three folders below it.
  EXPECT_EQ(Texts(window->List(7)), (std::vector<std::string>{"h:", "fw"}));
  EXPECT_STREQ(window->List(7)->CurrentItem()->Text(), "fw");
  EXPECT_EQ(Texts(window->List(5)), (std::vector<std::string>{"fw.bin", "notes.txt"}));

  // The drive element goes back to the root: hidden and read-only folders are directories.
  window->Post(EV_FILE_DIRECTORY_CHOSEN, "h:\\");
  Pump();
  EXPECT_EQ(window->currentDirectory, "h:\\");
  EXPECT_EQ(Texts(window->List(7)), (std::vector<std::string>{"h:", ".hidden", "fw", "ro"}));
  EXPECT_EQ(Texts(window->List(5)), (std::vector<std::string>{"top.txt"}));

  window->Post(EV_FILE_DIRECTORY_CHOSEN, "fw");
  window->Post(EV_FILE_FILTER, "*.BIN");
  Pump();
  EXPECT_EQ(Texts(window->List(5)), (std::vector<std::string>{"fw.bin"})) << "the filter ignores case";
  EXPECT_STREQ(window->Field(2)->Text(), "*.BIN");

  // A drive without a medium: the one before stays current.
  window->Post(EV_FILE_DRIVE_CHOSEN, "x:");
  Pump();
  EXPECT_EQ(window->currentDirectory, "h:\\fw");
  EXPECT_STREQ(window->List(15)->CurrentItem()->Text(), "h:");

  // A bad name is refused and the window stays.
  window->Field(2)->SetText("missing.bin");
  Answer("Improper filename or File does not exists !");
  // Sent directly and not posted, so the refusal has been shown and answered when the call
  // returns.
  window->Event(UI_EVENT(EV_FILE_OK));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Window(), window);

  window->Post(EV_FILE_PICKED, "fw.bin");
  Pump();
  EXPECT_STREQ(window->Field(2)->Text(), "fw.bin");
  Answer("Firmware download not implemented.");
  window->Event(UI_EVENT(EV_FILE_OK));
  // OK leaves work in the queue, and this pump lets the main window take the choice and close the
  // selection window.
  Pump();
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->selectedFile, "h:\\fw\\fw.bin");
  // Only the address is compared, since the window no longer exists and must not be used.
  EXPECT_NE(Front(), static_cast<UI_WINDOW_OBJECT*>(window)) << "deleted by the main window";
  EXPECT_EQ(fs::current_path(), fs::path(root + "/h/fw")) << "the process's directory never moved";
}

TEST_F(FileSelectionTest, CancelHandsOnNothingAndLongNamesWork) {
  const std::string longName = std::string(200, 'f') + ".bin";
  WriteFile(root + "/h/fw/" + longName, "x");
  Open();
  // A value set beforehand makes the final check meaningful: cancelling has to clear the earlier
  // choice, not just leave it alone.
  main->SetSelectedFile("old");
  main->Event(UI_EVENT(EV_SELECT_FIRMWARE_FILE));
  FileSelectionWindow* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->woAdvancedFlags & WOAF_MODAL) << "the main window takes no clicks";
  window->Field(2)->SetText(longName.c_str());
  // The name has 204 characters, and the path has to come out whole.
  EXPECT_EQ(window->BuildPath(), "h:\\fw\\" + longName);
  // The same message follows a cancel, so it has to be answered here too.
  Answer("Firmware download not implemented.");
  window->Event(UI_EVENT(EV_FILE_CANCEL));
  Pump();
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->selectedFile, "");
}

TEST(FileFind, FilterMatchesWithoutRegardToCase) {
  struct Case {
    const char* filter;
    const char* name;
    bool match;
  } cases[] = {{"*.*", "README", true}, {"*.bin", "FW.BIN", true}, {"fw?.bin", "fw1.bin", true},
               {"fw?.bin", "fw.bin", false}, {"*.bin", "fw.bin.txt", false}, {"a*b*c", "aXXbYYc", true}};
  // "*.*" also matches a name without a dot, "?" stands for exactly one character, so fw.bin fails
  // against fw?.bin, and the filter has to cover the whole name, so fw.bin.txt fails against
  // *.bin.
  for (const Case& c : cases) EXPECT_EQ(FilterMatches(c.filter, c.name), c.match) << c.filter << " " << c.name;
  SetDrives({{'h', "/home/someone", ENTRY_FIXED_DRIVE}});
  EXPECT_EQ(NativePath("h:\\fw\\Fw.Bin"), "/home/someone/fw/Fw.Bin") << "names keep their case";
  // The root of a drive maps to its folder without a trailing slash, and a letter missing from the
  // table gives an empty path.
  EXPECT_EQ(NativePath("h:\\"), "/home/someone");
  EXPECT_EQ(NativePath("q:\\x"), "");
  // The table is shared, and this plain test has no TearDown to restore it.
  RestoreDefaultDrives();
}

}  // namespace
}  // namespace shelltest
