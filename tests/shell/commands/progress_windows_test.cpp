// The progress windows on the headless desktop: what they are named, how the bar is clamped and
// filled (measured in the desktop's pixels), the abort button's question, and the
// reconstruction details lines.
#include "engine/requests/dispatcher_state.h"
#include "platform/kit/display.h"
#include "tests/shell/commands/flow_fixture.h"
#include "windows/progress/reconstruction_details_window.h"

namespace flowtest {
namespace {

using shelltest::ButtonWithText;
using shelltest::ClickAt;
using shelltest::MessageShown;

// The tests drive the real window classes: OpenProgress makes a window and puts it in its monitor,
// the test sends it events or values, and MonitorCloseStep takes it out again. A painted result is
// read back from the desktop by FilledPixels, so PaintAll has to run after each SetValue and
// before the pixels are counted.
class ProgressWindowTest : public FlowTest {
protected:
  // The window is handed to the monitor and not deleted by the tests. The kind is chosen by
  // logicalDrive, so a test has to close with the same one: Initialize for a logical drive,
  // Rebuild for a physical one.
  ProgressWindow* OpenProgress(int index, bool logicalDrive, bool info = false) {
    auto* window = new ProgressWindow(REBUILD_PROGRESS_SCREEN, index, main, logicalDrive, info);
    MonitorOpenStep(logicalDrive ? MonitorKind::Initialize : MonitorKind::Rebuild, window);
    ws->PaintAll();
    return window;
  }
  // The light-blue pixels on one row of the bar.
  int FilledPixels(ProgressWindow* window) {
    const COLORREF blue = WindowsDisplay::Colour(9);
    // A COLORREF keeps red in its lowest byte, while the desktop's pixels are compared with red in
    // the highest of three. Pure red, 0x0000FF as a COLORREF, has to become 0xFF0000 here or
    // nothing would match.
    const uint32_t wanted = (GetRValue(blue) << 16) | (GetGValue(blue) << 8) | GetBValue(blue);
    // Below the percentage text.
    POINT left{window->barRect.left, window->barRect.bottom - 5};
    POINT right{window->barRect.right, left.y};
    // barRect is in client coordinates and the desktop is read in screen coordinates, so both ends
    // are converted first.
    ClientToScreen(window->hwnd, &left);
    ClientToScreen(window->hwnd, &right);
    int n = 0;
    // Both ends are included, so right - left + 1 pixels are looked at; each match adds 1.
    for (int x = left.x; x <= right.x; ++x) n += win32::WindowSystem::Current()->DesktopPixel(x, left.y) == wanted;
    return n;
  }
};

TEST_F(ProgressWindowTest, NamedAfterWhatTheyFollow) {
  OpenScripted();
  // Index 47 is 2 * 16 + 15: the third channel, shown counting from 1, and target 15, shown as it
  // is. The stringID keeps the plain index, which is how the other tests find the window.
  ProgressWindow* drive = OpenProgress(47, false);
  EXPECT_STREQ(drive->Text(), "CHNL - 3, TRGT - 15");
  EXPECT_EQ(drive->stringID, "PD_PROG_47");
  ProgressWindow* logical = OpenProgress(0, true);
  EXPECT_STREQ(logical->Text(), "Logical Drive 1");
  EXPECT_EQ(logical->stringID, "LD_PROG_0");
  EXPECT_STREQ(logical->Find("ABORT_BUTTON")->Text(), "&Abort");
  MonitorCloseStep(MonitorKind::Rebuild, drive);
  MonitorCloseStep(MonitorKind::Initialize, logical);
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
}

TEST_F(ProgressWindowTest, TheValueIsClampedAndTheBarFilledToIt) {
  OpenScripted();
  ProgressWindow* window = OpenProgress(1, false);
  window->SetValue(150);
  ws->PaintAll();
  EXPECT_EQ(window->value, 100);
  // The bar's frame and margins are allowed 8 pixels of its width, and the fill may fall 2 pixels
  // short of the rest.
  const int inner = window->barRect.right - window->barRect.left - 8;
  const int full = FilledPixels(window);
  EXPECT_GE(full, inner - 2);
  window->SetValue(-5);
  ws->PaintAll();
  EXPECT_EQ(window->value, 0);
  EXPECT_EQ(FilledPixels(window), 0);
  window->SetValue(1);  // near 0 nothing is drawn the wrong way
  ws->PaintAll();
  EXPECT_EQ(FilledPixels(window), 0);
  window->SetValue(50);
  ws->PaintAll();
  // Half is taken from the measured full bar and not from the rectangle, so the margins don't
  // count; 4 pixels are left for rounding.
  EXPECT_NEAR(FilledPixels(window), full / 2, 4);
  MonitorCloseStep(MonitorKind::Rebuild, window);
}

TEST_F(ProgressWindowTest, AnAbortIsAskedOnceAndOnlyWhenConfirmed) {
  OpenScripted();
  ProgressWindow* window = OpenProgress(1, false);
  UI_WINDOW_OBJECT* button = window->Find("ABORT_BUTTON");
  // The answer has to be scripted before the event is sent: the question is asked and answered
  // inside Event, which is why Done() can be checked right after it.
  user.Then("the question", [] { return MessageShown("Going to Abort..."); },
            [] { ClickAt(ButtonWithText(shelltest::Front(), "~Cancel")); });
  window->Event(UI_EVENT(EV_CANCEL, 0, 0, button));
  EXPECT_TRUE(user.Done());
  // A refused question leaves no trace: the request flag stays 0 and the button can be pressed
  // again, which the second half relies on.
  EXPECT_EQ(window->abortRequested, 0);
  EXPECT_TRUE(button->IsSelectable());
  user.Then("the question again", [] { return MessageShown("Going to Abort..."); },
            [] { ClickAt(ButtonWithText(shelltest::Front(), "~OK")); });
  // Through the frame, as the button's value arrives.
  Monitor(MonitorKind::Rebuild)->Event(UI_EVENT(EV_CANCEL, 0, 0, button));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(window->abortRequested, 1);
  // Once confirmed, the button is switched off, so the same abort can't be asked for twice.
  EXPECT_FALSE(button->IsSelectable());
  // The frame's close box does nothing.
  EXPECT_EQ(Monitor(MonitorKind::Rebuild)->Event(UI_EVENT(KE_CLOSE)), KE_CLOSE);
  EXPECT_NE(Monitor(MonitorKind::Rebuild), nullptr);
  MonitorCloseStep(MonitorKind::Rebuild, window);
}

TEST_F(ProgressWindowTest, InViewOnlyModeTheAbortIsNotSelectable) {
  OpenScripted();
  Dispatcher().ViewOnlyMode = 1;
  ProgressWindow* window = OpenProgress(1, false);
  // With info set the same ABORT_BUTTON reads "&Info" and stays selectable in view-only mode,
  // unlike the abort of the window before it.
  ProgressWindow* info = OpenProgress(2, true, true);
  EXPECT_FALSE(window->Find("ABORT_BUTTON")->IsSelectable());
  EXPECT_TRUE(info->Find("ABORT_BUTTON")->IsSelectable());
  EXPECT_STREQ(info->Find("ABORT_BUTTON")->Text(), "&Info");
  // The mode lives in the dispatcher state and not in the windows, so it is put back before the
  // test ends. The checks above are EXPECTs, which don't return early and so can't skip this line.
  Dispatcher().ViewOnlyMode = 0;
  MonitorCloseStep(MonitorKind::Rebuild, window);
  MonitorCloseStep(MonitorKind::Initialize, info);
}

TEST_F(ProgressWindowTest, AfterItsOkInfoMakesANewDetailsWindow) {
  OpenScripted();
  ProgressWindow* window = OpenProgress(0, true, true);
  window->Event(UI_EVENT(EV_CANCEL));
  ReconstructionDetailsWindow* first = window->detailsWindow;
  ASSERT_NE(first, nullptr);
  // The details window's OK has to clear the progress window's pointer to it; with the old pointer
  // left in place, the next press would find a window that is no longer open.
  first->Event(UI_EVENT(EV_OK));
  EXPECT_EQ(window->detailsWindow, nullptr);
  window->Event(UI_EVENT(EV_CANCEL));
  ASSERT_NE(window->detailsWindow, nullptr);
  // The second details window is still open here, so this also closes a progress window that has
  // one.
  MonitorCloseStep(MonitorKind::Initialize, window);
}

TEST_F(ProgressWindowTest, AFlowEndingWhileTheAbortIsAskedLeavesNoWindowBehind) {
  FailedRaid5();
  OpenScripted();
  main->Event(UI_EVENT(EV_REBUILD, 0, 1));
  Tick();
  ProgressWindow* window = ProgressOf(MonitorKind::Rebuild, "PD_PROG_1");
  ASSERT_NE(window, nullptr);
  // The next progress reply reports 100, so the next Tick ends the rebuild. It is scripted only
  // now, after the first Tick has opened the window.
  Script(OP_REBUILD_PROGRESS, {{CMD_OK, 100}});
  // The rebuild ends while the question is up; the answer then reaches a window that has
  // left its frame (the build with the address checker sees any use of a deleted one).
  user.Then("the question", [] { return MessageShown("Going to Abort..."); }, [this] {
    // This Tick runs while the EV_CANCEL below is still being handled, so the flow closes its
    // window underneath the question before OK is clicked.
    Tick();
    ClickAt(ButtonWithText(shelltest::Front(), "~OK"));
  });
  windows->Event(UI_EVENT(EV_CANCEL, 0, 0, window->Find("ABORT_BUTTON")));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
  EXPECT_FALSE(MenuEnabled("REBUILD_WIN"));
}

TEST_F(ProgressWindowTest, TheGraphFrameSwitchesOneCurveAtATime) {
  OpenScripted();
  MdiMonitorWindow frame("RAIDSCRN.DAT~MDI_WINDOW", "PERFORMANCE MONITOR", 1);
  EXPECT_STREQ(frame.Text(), "PERFORMANCE MONITOR");
  UIW_BUTTON item(0, 0, 10, "Logical Drive 3");
  item.stringID = "LOGICALDRIVE_3";
  // The curve's number travels as an offset from EV_GRAPH_TOGGLE_LD, and the item sent along is
  // the menu entry whose mark follows it. All curves start shown, so the first toggle hides number
  // 3 and clears its WOS_SELECTED, and the second restores both.
  frame.Event(UI_EVENT(EV_GRAPH_TOGGLE_LD + 3, 0, 0, &item));
  for (int j = 0; j < 8; ++j) EXPECT_EQ(frame.curveShown[j], j == 3 ? 0 : 1) << j;
  EXPECT_FALSE(item.woStatus & WOS_SELECTED);
  frame.Event(UI_EVENT(EV_GRAPH_TOGGLE_LD + 3, 0, 0, &item));
  EXPECT_EQ(frame.curveShown[3], 1);
  EXPECT_TRUE(item.woStatus & WOS_SELECTED);
  UIW_BUTTON other(0, 0, 10, "Other");
  other.stringID = "SOMETHING_ELSE";
  // A toggle counts only when it comes with a fitting item: one with another stringID, or none,
  // leaves curves 0 and 5 as they were.
  frame.Event(UI_EVENT(EV_GRAPH_TOGGLE_LD, 0, 0, &other));
  frame.Event(UI_EVENT(EV_GRAPH_TOGGLE_LD + 5, 0, 0, nullptr));
  for (int j = 0; j < 8; ++j) EXPECT_EQ(frame.curveShown[j], 1) << j;
  frame.Event(UI_EVENT(EV_GRAPH_TOGGLE_LD + 3, 0, 0, &item));
  frame.Event(UI_EVENT(EV_GRAPH_SHOW_ALL));
  EXPECT_EQ(frame.curveShown[3], 1);
  EXPECT_EQ(frame.Event(UI_EVENT(KE_CLOSE)), KE_CLOSE);

  // The graphs: made once, in order, and deleted with the frame.
  frame.Event(UI_EVENT(EV_GRAPH_CREATE));
  ASSERT_NE(frame.firstGraph, nullptr);
  ASSERT_NE(frame.secondGraph, nullptr);
  PerformanceGraph* first = frame.firstGraph;
  // A second create has to keep the existing graphs: the same first pointer and still two
  // children.
  frame.Event(UI_EVENT(EV_GRAPH_CREATE));
  EXPECT_EQ(frame.firstGraph, first);
  EXPECT_EQ(frame.ChildCount(), 2);
}

// One row of the table below: the request's operation, packed drives and level, and the complete
// list of lines expected from them.
struct DetailsCase {
  uint8_t operation;
  std::vector<uint8_t> drives;
  uint8_t level;
  std::vector<std::string> desired;
};

TEST(ReconstructionDetailsLines, ThePresentLayoutLevelByLevel) {
  LogicalDriveEntry drive;
  drive.raidLevel = 5;
  // The 0x80 bit doesn't change the size shown: 8 | 0x80 still reads 64K.
  drive.stripeCode = 8 | 0x80;
  drive.columns = 2;
  drive.spans[0].spanLevels = 2;
  // The first two numbers are channel and target. Lines go across the spans before going down a
  // level, so 0/1 and 0/3, the first drives of both spans, come before 1/2 and 2/15. Channels are
  // shown counting from 1.
  drive.spans[0].drives[0] = {0, 1, 0, 0};
  drive.spans[0].drives[1] = {1, 2, 0, 0};
  drive.spans[1].spanLevels = 2;
  drive.spans[1].drives[0] = {0, 3, 0, 0};
  drive.spans[1].drives[1] = {2, 15, 0, 0};
  EXPECT_EQ(PresentLayoutLines(&drive),
            (std::vector<std::string>{"Raid Level : 5", "Stripe Size: 64K Bytes", "Physical Drive(s):", " ",
                                      " CHAN: 1, TARG: 1 ", " CHAN: 1, TARG: 3 ", " CHAN: 2, TARG: 2 ",
                                      " CHAN: 3, TARG: 15 "}));
  drive.stripeCode = 1;
  EXPECT_EQ(PresentLayoutLines(&drive)[1], "Stripe Size: 512 Bytes");
}

TEST(ReconstructionDetailsLines, TheDesiredLayoutByOperation) {
  LogicalDriveEntry drive;
  drive.raidLevel = 1;
  // Level 255 in the first row gives the drive's own level, 1, while the other rows show the level
  // they ask for. An operation without a heading, 7, has one line fewer. These texts differ from
  // the present layout's in their spaces, so the two sets can't share strings.
  const std::vector<DetailsCase> cases = {
      {0, {}, 255, {"Raid Level : 1", "Stripe Size : 512 Bytes", "Involved Drive(s):", " ", "  None."}},
      {1, {PackDrive(0, 4), PackDrive(2, 9)}, 5,
       {"Raid Level : 5", "Stripe Size : 512 Bytes", "Added Drive(s):", " ", " CHAN: 1, TARG: 4", " CHAN: 3, TARG: 9"}},
      {2, {PackDrive(1, 0)}, 0, {"Raid Level : 0", "Stripe Size : 512 Bytes", "Deleted Drive:", " ", " CHAN: 2, TARG: 0"}},
      {7, {}, 3, {"Raid Level : 3", "Stripe Size : 512 Bytes", " ", "  None."}},
  };
  for (const DetailsCase& c : cases) {
    ReconstructionRequest request;
    request.operation = c.operation;
    request.driveCount = static_cast<uint8_t>(c.drives.size());
    for (size_t i = 0; i < c.drives.size(); ++i) request.drives[i] = c.drives[i];
    request.raidLevel = c.level;
    // The cast makes a failure print the operation as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(DesiredLayoutLines(request, &drive), c.desired) << int(c.operation);
  }
  ReconstructionRequest wide;
  wide.stripeKb = 64;
  wide.driveCount = 200;  // a count past the list shows the 8 the block holds
  EXPECT_EQ(DesiredLayoutLines(wide, &drive)[1], "Stripe Size : 64K Bytes");
  // Four lines come before the drives: level, stripe size, heading and the blank one.
  EXPECT_EQ(DesiredLayoutLines(wide, &drive).size(), 4u + 8u);
  EXPECT_STREQ(ReconstructionModeText(1), "Addition of Drive(s)");
  EXPECT_STREQ(ReconstructionModeText(9), "");
}

}  // namespace
}  // namespace flowtest
