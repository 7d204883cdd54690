// Printing text files through the print dialog into a PDF file: the lines and pages of the
// document, copies, the abort dialog and the failures the user is told of.
#include "windows/printing/text_file_printing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/comdlg.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window_system.h"
#include "tests/support/file_text.h"
#include "tests/support/scratch_directory.h"
#include "tests/windows/printing/pdf_print_dialog.h"

namespace {

using testing_support::ReadFileText;

// Counts page objects by their type entry. The page tree node starts with the same text, so the 12
// characters of "/Type /Pages" are compared to leave it out. This works as long as the PDF stores
// these entries uncompressed.
int CountPages(const std::string& pdf) {
  int pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  return pages;
}

bool HavePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

// Extracts the text into a file beside the PDF and gives an empty string if the tool fails. The
// quotes let the path contain spaces.
std::string PdfText(const std::string& pdf) {
  const std::string out = pdf + ".txt";
  const std::string command = "pdftotext -layout '" + pdf + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) return "";
  return ReadFileText(out);
}

class PrintTextFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The window system has to exist before the owner window is created on it.
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay());
    owner = CreateWindowExA(0, "Static", "Log File", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    // Message boxes are recorded as "caption: text" and answered with OK at once, so a test can
    // check them and does not wait for a user.
    win32::SetMessageBoxPresenter([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption) + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The presenter holds a pointer to this fixture and has to be removed before the fixture is
    // gone.
    win32::SetMessageBoxPresenter(nullptr);
    ws->SetModalHook(nullptr);
    DestroyWindow(owner);
  }
  std::string Write(const char* name, const std::string& text) {
    std::string path = scratch.path() + "/" + name;
    // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end of
    // this statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void PickPdf(const std::string& pdf, const char* copies = "1", bool collate = true) {
    testing_support::AnswerPrintDialogWithPdf(*ws, pdf, copies, collate);
  }

  testing_support::ScratchDirectory scratch{"print-test"};
  std::unique_ptr<win32::WindowSystem> ws;
  HWND owner = nullptr;
  std::vector<std::string> boxes;
};

TEST(PrintedLines, CutAtLineFeedsWithoutCarriageReturnsAndAt199Characters) {
  // A line feed ends a line, so "\n\n" is two empty lines and not three. Of the 250 characters the
  // first 199 are kept and the other 51 are dropped, not carried over to a new line.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
      {"a\nb", {"a", "b"}},          // the text after the last line feed is a line too
      {"no line feed", {"no line feed"}},
      {"\n\n", {"", ""}},
      {std::string(250, 'x') + "\n", {std::string(199, 'x')}},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintedLines(c.text), c.lines) << c.text;
}

TEST_F(PrintTextFileTest, PrintsEveryLineInOrderOnAsManyPagesAsItNeeds) {
  std::string text;
  // With the tail this makes 151 lines, and the numbers in them let the order be checked later.
  for (int i = 0; i < 150; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "tail without line feed";
  const std::string file = Write("RAID.CON", text);
  const std::string pdf = scratch.path() + "/one.pdf";
  // The hook must be installed first, because PrintTextFile does not return until its dialog has
  // been answered.
  PickPdf(pdf);
  PrintTextFile(nullptr, owner, file.c_str());
  EXPECT_TRUE(boxes.empty());
  const std::string once = ReadFileText(pdf);
  ASSERT_EQ(once.substr(0, 5), "%PDF-");
  const int pages = CountPages(once);
  EXPECT_GE(pages, 2) << "151 lines do not fit one page";
  // The owner must accept input again once the job is over.
  EXPECT_TRUE(IsWindowEnabled(owner));

  // Two copies: collated the document twice, uncollated each page twice; the same page count.
  const std::string collated = scratch.path() + "/collated.pdf";
  PickPdf(collated, "2", true);
  PrintTextFile(nullptr, owner, file.c_str());
  // The page count proves the number of copies but not their order: both collated and uncollated
  // output have twice the pages.
  EXPECT_EQ(CountPages(ReadFileText(collated)), 2 * pages);
  const std::string uncollated = scratch.path() + "/uncollated.pdf";
  PickPdf(uncollated, "2", false);
  PrintTextFile(nullptr, owner, file.c_str());
  EXPECT_EQ(CountPages(ReadFileText(uncollated)), 2 * pages);

  // Skipping leaves the test here; the checks of pages and copies above have already run.
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed: the text itself is not read back";
  const std::string printed = PdfText(pdf);
  size_t at = 0;
  for (int i = 0; i < 150; ++i) {
    // The search goes on from the previous hit, so a line printed out of order is not found.
    at = printed.find("line " + std::to_string(i), at);
    ASSERT_NE(at, std::string::npos) << "line " << i;
  }
  EXPECT_NE(printed.find("tail without line feed", at), std::string::npos);
  EXPECT_EQ(printed.find('\r'), std::string::npos);
  // pdftotext ends a page with a form feed, so two in a row would mean an empty page.
  EXPECT_EQ(printed.find('\f' + std::string("\f")), std::string::npos);
}

TEST_F(PrintTextFileTest, CancelInThePrintDialogAndAnEmptyFilePrintNothingSilently) {
  const std::string file = Write("LOGFILE", "some text\n");
  // Escape goes to the print dialog and cancels it. A user's own cancel is not a failure, so no
  // message box is expected.
  ws->SetModalHook([this](HWND) { ws->InjectKey(VK_ESCAPE); });
  PrintTextFile(nullptr, owner, file.c_str());
  const std::string empty = Write("EMPTY", "");
  const std::string pdf = scratch.path() + "/empty.pdf";
  PickPdf(pdf);
  PrintTextFile(nullptr, owner, empty.c_str());
  EXPECT_TRUE(boxes.empty());
  EXPECT_LE(CountPages(ReadFileText(pdf)), 1) << "no page of text for an empty file";
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(PrintTextFileTest, AMissingFileAndACancelledJobSayCouldNotPrint) {
  PrintTextFile(nullptr, owner, (scratch.path() + "/none").c_str());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "TVKSPrint: Could not print file " + scratch.path() + "/none");

  // Cancel in the abort dialog while the first page spools: the job is taken back.
  std::string text;
  for (int i = 0; i < 400; ++i) text += "row\n";
  const std::string file = Write("BIG", text);
  const std::string pdf = scratch.path() + "/aborted.pdf";
  // This hook also runs for later dialogs. The abort dialog has no file name field and is left
  // alone, so it receives the Escape queued below.
  ws->SetModalHook([this, pdf](HWND dialog) {
    if (GetDlgItem(dialog, win32::kPrintDialogFileName) == nullptr) return;
    SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_SETCURSEL,
                        SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_GETCOUNT, 0, 0) - 1, 0);
    SetDlgItemTextA(dialog, win32::kPrintDialogFileName, pdf.c_str());
    ws->InjectKey(VK_RETURN);
    // Queued behind Return: the first key closes the print dialog and the second waits for the
    // next one.
    ws->InjectKey(VK_ESCAPE);  // reaches the abort dialog once it is up
  });
  PrintTextFile(nullptr, owner, file.c_str());
  // The box from the missing file is still in the list, so the cancelled job adds the second.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "TVKSPrint: Could not print file " + file);
  // 400 rows need several pages; the job ends at the first.
  EXPECT_LE(CountPages(ReadFileText(pdf)), 1) << "the job went on after the abort";
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(PrintTextFileTest, APrintStartedWhileOneRunsIsRefused) {
  const std::string file = Write("RAID.CON", "a\nb\n");
  const std::string pdf = scratch.path() + "/outer.pdf";
  ws->SetModalHook([this, pdf, file](HWND dialog) {
    if (GetDlgItem(dialog, win32::kPrintDialogFileName) == nullptr) return;
    // This call runs inside the outer one, whose dialog is still open. It has to be refused before
    // it opens a dialog of its own, or the hook would call itself again.
    PrintTextFile(nullptr, owner, file.c_str());  // from a message handled meanwhile
    SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_SETCURSEL,
                        SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_GETCOUNT, 0, 0) - 1, 0);
    SetDlgItemTextA(dialog, win32::kPrintDialogFileName, pdf.c_str());
    ws->InjectKey(VK_RETURN);
  });
  PrintTextFile(nullptr, owner, file.c_str());
  // The one box comes from the inner call, and the outer print finishes without a message. Both
  // name the same file, so the page count below is what shows that the outer job survived.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "TVKSPrint: Could not print file " + file);
  EXPECT_EQ(CountPages(ReadFileText(pdf)), 1) << "the first print goes on";
}

}  // namespace
