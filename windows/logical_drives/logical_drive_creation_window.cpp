/*
 * Runs one window in two modes, creating logical drives one after another or confirming the
 * deletion of the last one. Creation works on private copies of the panel's image and arrays: the
 * fields are read into params_, AddLogicalDrive tries them on a scratch image, and a success
 * replaces workImage_. Nothing reaches the panel until EV_OK copies the work back, so a cancel has
 * only to close. Preview fills space_ and shownProposal_, which Paint reads to draw the drive that
 * would come next. Handlers post events to each other for follow-up work, and finished_ stops late
 * ones from acting after the result is sent.
 */
#include "windows/logical_drives/logical_drive_creation_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/logical_drives/diagram_painter.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/logical_drives/window_helpers.h"

namespace {


// Translates a level into its place in RAID_TYPE_LIST; a level the table doesn't hold gives -1.
int LevelEntry(int level) {
  for (int i = 0; i < 4; ++i)
    if (kRaidLevelByEntry[i] == level) return i;
  return -1;
}
int StripeEntry(int kb) {
  for (int i = 0; i < 7; ++i)
    if (kStripeKBByEntry[i] == kb) return i;
  return -1;
}
// The size goes in as 0, and AddLogicalDrive writes the size it proposes back into the same
// struct.
LogicalDriveParams Defaults(int span) {
  return LogicalDriveParams{kParamDefault, kParamDefault, kParamDefault, kParamDefault, kParamDefault, span, 0};
}

}  // namespace

LogicalDriveCreationWindow::LogicalDriveCreationWindow(const char* screenName, AdapterWindow* panel,
                                                       LogicalDriveParams params, int mode)
    : UIW_WINDOW(screenName), panel_(panel), params_(params), mode_(mode) {
  StyleHelpPrompts(this);
  if (Windows()) Windows()->Center(this);
  // openedWith_ keeps the starting count so that EV_OK can tell whether drives were added;
  // logicalDrives_ moves with each creation and undo.
  logicalDrives_ = openedWith_ = panel_ ? std::clamp(panel_->LogicalDriveCount(), 0, kMaxLogicalDrives) : 0;
  char text[16];
  // Creation names the drive to come, deletion the last existing one: with three drives the label
  // is LD4 or LD3.
  std::snprintf(text, sizeof text, "LD%d", mode_ == LD_WINDOW_CREATION ? logicalDrives_ + 1 : logicalDrives_);
  SetObjectText(this, "LOGICALID", text, 2);
  SetObjectText(this, "SERVERID", ServerNameOf(panel_).c_str(), 2);
  SetObjectText(this, "ADAPTERID", panel_ ? panel_->AdapterName() : "", 2);
  SetPromptStyle(Find("ON_OFF_PROMPT"), 2);
  multiArray_ = params_.spanArrays == 1 ? 1 : 0;

  SelectListItem(this, "RAID_TYPE_LIST", LevelEntry(params_.raidLevel), 3);
  SelectListItem(this, "STRIPE_SIZE_LIST", StripeEntry(params_.stripeSizeKB), 3);
  if (mode_ == LD_WINDOW_DELETION) {
    // The drive about to be deleted shows its own policies.
    SelectListItem(this, "WRITE_POLICY_LIST", params_.writePolicy == 1 ? 0 : 1, 3);
    SelectListItem(this, "READ_POLICY_LIST", std::max(0, params_.readPolicy), 3);
    SelectListItem(this, "CACHE_POLICY_LIST", std::max(0, params_.cachePolicy), 3);
  } else {
    SelectListItem(this, "WRITE_POLICY_LIST", 1, 3);
    SelectListItem(this, "READ_POLICY_LIST", 0, 3);
    SelectListItem(this, "CACHE_POLICY_LIST", 0, 3);
  }
  SetNumberField(this, "DRIVE_SIZE", std::max(0, params_.sizeMB));

  workImage_ = std::make_unique<ConfigImage>();
  undoImage_ = std::make_unique<ConfigImage>();
  if (panel_) {
    *workImage_ = panel_->DisplayImage();
    workArrays_ = panel_->EditArrays();
  }
  shownProposal_ = params_;
}

LogicalDriveCreationWindow::~LogicalDriveCreationWindow() = default;

void LogicalDriveCreationWindow::ReadFields() {
  ReadLogicalDriveFields(this, &params_);
  // The span setting belongs to a bitmap button, not a list, so it comes from multiArray_.
  params_.spanArrays = multiArray_;
}

namespace {
constexpr const char* kFields[] = {"ON_OFF_BUTTON", "DRIVE_SIZE", "RAID_TYPE", "STRIPE_SIZE",
                                   "WRITE_POLICY", "READ_POLICY", "CACHE_POLICY"};
}

// inputDisabled_ also makes Create return at once, so an APPLY that still arrives creates nothing.
// Undo is what opens the fields again.
void LogicalDriveCreationWindow::DisableFields() {
  for (const char* name : kFields) SetSelectable(this, name, false);
  SetNumberField(this, "DRIVE_SIZE", 0);
  inputDisabled_ = 1;
}

void LogicalDriveCreationWindow::EnableFields() {
  for (const char* name : kFields) SetSelectable(this, name, true);
  inputDisabled_ = 0;
}

void LogicalDriveCreationWindow::SelectLevel(int level) {
  SelectListItem(this, "RAID_TYPE_LIST", LevelEntry(level), 3);
  if (UI_WINDOW_OBJECT* combo = Find("RAID_TYPE")) combo->Redisplay();
}

void LogicalDriveCreationWindow::ShowSpanSwitch() {
  if (auto* button = dynamic_cast<UIW_BUTTON*>(Find("ON_OFF_BUTTON"))) {
    button->LoadBitmap(multiArray_ ? "on" : "off");
    button->Redisplay();
  }
  SetObjectText(this, "ON_OFF_PROMPT", multiArray_ ? "ON" : "OFF");
}

// The code is stored before the redraw because DrawItem can be called with other draw codes and
// then falls back on the stored one.
void LogicalDriveCreationWindow::PaintNow(EVENT_TYPE ccode) {
  lastDrawCode_ = ccode;
  Redisplay();
}

void LogicalDriveCreationWindow::Shown() {
  // A window shown again keeps its work.
  if (shown_) return;
  // The first show copies the panel's image and arrays again, which picks up changes made since
  // construction. Later shows must not, or they would wipe out drives created here and not yet
  // handed over.
  shown_ = true;
  if (panel_) {
    *workImage_ = panel_->DisplayImage();
    workArrays_ = panel_->EditArrays();
  }
  if (!multiArray_) PostEvent(CFGWIN_SPAN_TOGGLE, 1, this);
}

// Tries the current parameters on copies, so the diagram shows the next drive while workImage_ and
// params_ stay as they are. AddLogicalDrive may write to its parameters, hence the separate
// proposal.
void LogicalDriveCreationWindow::Preview() {
  ConfigImage scratch = *workImage_;
  LogicalDriveParams proposal = params_;
  (void)AddLogicalDrive(proposal, scratch, workArrays_, space_);
  if (mode_ == LD_WINDOW_CREATION) (void)ComputeArrayFreeSpace(scratch, workArrays_, space_);
  shownProposal_ = proposal;
  // A negative level means the choice was left to AddLogicalDrive. The level it chose is read from
  // the entry it appended, whose index is the old drive count.
  if (proposal.raidLevel < 0 && scratch.logicalDriveCount > workImage_->logicalDriveCount)
    shownProposal_.raidLevel = scratch.logicalDrives[workImage_->logicalDriveCount].raidLevel;
  PaintNow(proposal.sizeMB > 0 ? CFGWIN_DRAW_NEWEST : CFGWIN_DRAW_PLAIN);
}

// Creates a drive only if the size in the field is accepted unchanged. With 4000 MB proposed,
// typing 0 puts 4000 back, typing 5000 through APPLY shows a message, and 3000 goes on to
// AddLogicalDrive.
void LogicalDriveCreationWindow::Create(const UI_EVENT& event) {
  if (inputDisabled_) return;
  const long requested = NumberFieldValue(this, "DRIVE_SIZE");
  if (requested <= 0) {
    SetNumberField(this, "DRIVE_SIZE", std::max(0, params_.sizeMB));
    return;
  }
  if (requested > params_.sizeMB && event.rawCode == EV_APPLY) {
    ShowRows(panel_, 19);
    return;
  }
  // ReadFields overwrites params_, so the earlier values are kept for the case where only the size
  // may change.
  const LogicalDriveParams kept = params_;
  ReadFields();
  const int32_t asked = params_.sizeMB;
  if (logicalDrives_ >= kMaxLogicalDrives) {
    ShowRows(panel_, 4);
    PostEvent(EV_OK);
    return;
  }
  // The attempt runs on a scratch image, so each early return below leaves workImage_ and the undo
  // copy untouched.
  ConfigImage scratch = *workImage_;
  const int added = AddLogicalDrive(params_, scratch, workArrays_, space_);
  if (added == kNoLogicalDriveAdded) {
    ShowRows(panel_, 13);
    return;
  }
  // A positive return is a size, not a success: it goes into the field and the user has to apply
  // again.
  if (added > 0) {
    params_ = kept;
    params_.sizeMB = added;
    SetNumberField(this, "DRIVE_SIZE", added);
    return;
  }
  // The size was adjusted during the attempt. The new value is shown for confirmation instead of
  // being created unasked.
  if (params_.sizeMB != asked) {
    SetNumberField(this, "DRIVE_SIZE", params_.sizeMB);
    return;
  }
  *undoImage_ = *workImage_;
  *workImage_ = scratch;
  // The undo copy was taken just before this drive, so Undo can go back one creation and no
  // further.
  ++logicalDrives_;
  created_ = 1;
  undoAvailable_ = 1;

  if (logicalDrives_ >= kMaxLogicalDrives) {
    // Raw code 1 makes the handler show the message about the limit; the 0 posted further down
    // closes the fields without it.
    PostEvent(CFGWIN_NO_MORE_LDS, 1);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "LD%d", logicalDrives_ + 1);
  SetObjectText(this, "LOGICALID", text);
  params_ = Defaults(multiArray_);
  // The following drive is worked out on another copy to fill the fields and the diagram. It isn't
  // part of workImage_ until the user applies it.
  ConfigImage next = *workImage_;
  const int proposed = AddLogicalDrive(params_, next, workArrays_, space_);
  (void)ComputeArrayFreeSpace(next, workArrays_, space_);
  shownProposal_ = params_;
  if (proposed == kLogicalDriveAdded && next.logicalDriveCount > workImage_->logicalDriveCount)
    shownProposal_.raidLevel = next.logicalDrives[workImage_->logicalDriveCount].raidLevel;
  PaintNow(CFGWIN_DRAW_NEWEST);
  // No room is left for another drive. The zero size also keeps later previews from highlighting a
  // proposal.
  if (proposed != kLogicalDriveAdded || params_.sizeMB <= 0) {
    params_.sizeMB = 0;
    PostEvent(CFGWIN_NO_MORE_LDS, 0);
    return;
  }
  SelectLevel(shownProposal_.raidLevel);
  SetNumberField(this, "DRIVE_SIZE", params_.sizeMB);
  multiArray_ = params_.spanArrays == 1 ? 1 : 0;
  ShowSpanSwitch();
}

// Checks the chosen level against the first array with free space and then asks for a new size. If
// no array has space, array 0 is the one judged.
void LogicalDriveCreationWindow::Recompute() {
  const LogicalDriveParams kept = params_;
  ReadFields();
  ArrayFreeSpaceTable space{};
  (void)ComputeArrayFreeSpace(*workImage_, workArrays_, space);
  const int arrays = std::min<int>(static_cast<int>(workArrays_.count), kMaxArrays);
  int first = 0;
  for (int a = 0; a < arrays; ++a)
    if (space[static_cast<size_t>(a)].freeSectors != 0) {
      first = a;
      break;
    }
  const uint32_t members = space[static_cast<size_t>(first)].memberCount;
  const int level = params_.raidLevel;
  // Level 1 takes exactly two members, levels 3 and 5 at least three, other nonzero levels at
  // least two. RAID 5 on two members is refused, and the list returns to the previous level.
  bool accepted = true;
  if (level == 1 && members != 2) accepted = false;
  if ((level == 3 || level == 5) && members <= 2) accepted = false;
  if (level != 0 && members <= 1) accepted = false;
  if (!accepted) {
    params_ = kept;
    SelectLevel(kept.raidLevel);
    return;
  }
  ReadFields();
  // A size typed earlier is dropped here, since it was meant for the previous level or span
  // setting.
  params_.sizeMB = 0;
  ConfigImage copy = *workImage_;
  ArrayFreeSpaceTable scratchSpace{};
  if (AddLogicalDrive(params_, copy, workArrays_, scratchSpace) != kLogicalDriveAdded) params_.sizeMB = 0;
  SetNumberField(this, "DRIVE_SIZE", params_.sizeMB);
  // S_ACTIVATED runs Preview, which redraws the diagram with the new parameters.
  PostEvent(S_ACTIVATED);
}

// Turning the span switch changes how much space a drive can take, so it goes through the same
// recomputation as a change of level.
void LogicalDriveCreationWindow::Toggle() {
  multiArray_ = multiArray_ ? 0 : 1;
  ShowSpanSwitch();
  PostEvent(EV_RAID_TYPE_CHANGED);
}

void LogicalDriveCreationWindow::Undo() {
  if (!undoAvailable_) return;
  // Cleared first, so a second undo without a creation in between does nothing.
  undoAvailable_ = 0;
  *workImage_ = *undoImage_;
  params_ = Defaults(0);
  --logicalDrives_;
  char text[16];
  std::snprintf(text, sizeof text, "LD%d", logicalDrives_ + 1);
  SetObjectText(this, "LOGICALID", text);
  PostEvent(S_ACTIVATED);
  // The defaults set above give the first preview; this event then reads the fields again and
  // proposes a size for the space that was freed.
  PostEvent(EV_RAID_TYPE_CHANGED);
  if (inputDisabled_) EnableFields();
}

void LogicalDriveCreationWindow::Finish(RAW_CODE result) { FinishOnce(&finished_, this, EV_LDS_CREATED, result); }

EVENT_TYPE LogicalDriveCreationWindow::Event(const UI_EVENT& event) {
  const bool deletion = mode_ == LD_WINDOW_DELETION;
  switch (event.type) {
    case S_SHOW: {
      EVENT_TYPE answer = UIW_WINDOW::Event(event);
      // The base class handles the show first; Shown then refreshes the copies and may post the
      // initial switch event.
      Shown();
      return answer;
    }
    case S_ACTIVATED:
      if (!finished_) Preview();
      return UIW_WINDOW::Event(event);
    case EV_APPLY:
      if (!deletion && !finished_) Create(event);
      return event.type;
    case EV_RAID_TYPE_CHANGED:
      if (!deletion && !finished_) Recompute();
      return event.type;
    case CFGWIN_SPAN_TOGGLE:
      if (deletion) {
        ShowSpanSwitch();
      } else if (event.rawCode == 1) {
        // Shown posts raw code 1; flipping here would turn the setting on before the user touched
        // it.
        ShowSpanSwitch();  // the first toggle only shows the switch as it stands
      } else {
        Toggle();
      }
      return event.type;
    case CFGWIN_UNDO:
      if (!deletion) Undo();
      return event.type;
    case CFGWIN_NO_MORE_LDS:
      if (event.rawCode == 1) ShowRows(panel_, 4);
      SetObjectText(this, "LOGICALID", " ");
      PaintNow(CFGWIN_DRAW_PLAIN);
      DisableFields();
      return event.type;
    // Warns once if some array carries no logical drive, then hands the work to the panel.
    // Answering EV_OK to that question returns to the window; another answer goes on.
    case EV_OK: {
      if (deletion || finished_) return event.type;
      const int arrays = std::min<int>(static_cast<int>(workArrays_.count), kMaxArrays);
      for (int a = 0; a < arrays; ++a) {
        const ArrayRecord& record = workArrays_.arrays[static_cast<size_t>(a)];
        bool used = false;
        for (int d = 0; d < std::min<int>(workImage_->logicalDriveCount, kMaxLogicalDrives) && !used; ++d) {
          const LogicalDriveEntry& drive = workImage_->logicalDrives[static_cast<size_t>(d)];
          for (int c = 0; c < std::min<int>(drive.columns, kMaxColumns) && !used; ++c)
            for (int l = 0; l < std::min<int>(drive.spans[static_cast<size_t>(c)].spanLevels, kMaxSpanLevels); ++l) {
              const DriveReference& r = drive.spans[static_cast<size_t>(c)].drives[static_cast<size_t>(l)];
              // An array counts as used as soon as its first member, matched by channel and
              // target, appears in a span of some drive.
              if (r.channel == record.channel[0] && r.target == record.target[0]) used = true;
            }
        }
        if (!used) {
          if (ShowRows(panel_, 66, 115, EV_CANCEL) == EV_OK) return event.type;
          break;
        }
      }
      // Image, arrays and count are written together so that the panel's count matches its image.
      if (panel_) {
        panel_->DisplayImage() = *workImage_;
        panel_->EditArrays() = workArrays_;
        panel_->SetLogicalDriveCount(logicalDrives_);
      }
      // The result depends on the net gain: opened with two drives, one created and undone, the
      // count is two again and the result is EV_CANCEL.
      Finish(logicalDrives_ > openedWith_ ? EV_OK : EV_CANCEL);
      return event.type;
    }
    case EV_CANCEL:
      if (finished_) return event.type;
      if (deletion) {
        // EV_CANCEL would make the main window drop every unsaved logical drive.
        Finish(CFGWIN_QUIT_LD_WINDOW);
        return event.type;
      }
      // The question is asked only if a drive was created in this window.
      if (created_ && ShowRows(panel_, 59, 60, EV_CANCEL) != EV_OK) return event.type;
      Finish(EV_CANCEL);
      return event.type;
    case CFGWIN_QUIT_LD_WINDOW:
      Finish(CFGWIN_QUIT_LD_WINDOW);
      return event.type;
    case CFGWIN_DELETE_LAST_LD:
      if (!deletion || finished_) return event.type;
      if (ShowRows(panel_, 23, -1, EV_CANCEL) != EV_OK) return event.type;
      // Deletion works directly on the panel's image, not on workImage_, so it takes effect before
      // the window reports its result.
      DeleteLastLogicalDrive(panel_);
      Finish(CFGWIN_DELETE_LAST_LD);
      return event.type;
    case EV_CONFIG_CHANGED_NOTICE:
      if (finished_) return event.type;
      // The work predates the change: it is never handed over.
      ShowRows(panel_, 81, 82);
      Finish(deletion ? CFGWIN_QUIT_LD_WINDOW : EV_CANCEL);
      return event.type;
    default:
      return CloseHelpOrKitEvent(this, event, deletion ? 35 : 34);
  }
}

EVENT_TYPE LogicalDriveCreationWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  UIW_WINDOW::DrawItem(event, ccode);
  auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!context || !context->dc) return 1;
  // Only the window's two own codes change the stored one, so an ordinary repaint keeps the
  // current highlighting.
  if (ccode == CFGWIN_DRAW_PLAIN || ccode == CFGWIN_DRAW_NEWEST) lastDrawCode_ = ccode;
  Paint(context->dc, context->client, lastDrawCode_ == CFGWIN_DRAW_NEWEST);
  return 1;
}

void LogicalDriveCreationWindow::Paint(HDC dc, const RECT& client, bool highlightNewest) {
  const DesignScale s = DesignScaleOf(this);
  const int x0 = client.left;
  const int y0 = client.top + ClientTop();
  const COLORREF oldColour = GetTextColor(dc);
  HGDIOBJ font = SelectObject(dc, Display() ? Display()->Font(0) : nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(128, 0, 128));
  auto text = [&](int x, int y, const char* t) { TextOutA(dc, x0 + s.X(x), y0 + s.Y(y), t, static_cast<int>(std::strlen(t))); };
  text(228, 15, "Server ID:");
  text(228, 33, "Adapter ID:");
  text(25, 63, "Raid Type");
  text(251, 63, "Logical Drive Size");
  text(404, 70, " MB.");
  text(25, 90, "Stripe Size");
  text(251, 90, "Multi-Array");
  TextOutA(dc, x0 + s.X(25), y0 + s.Y(112) + 10, "Write Policy", 12);
  text(25, 140, "Read Policy");
  text(251, 140, "Cache Policy");
  if (font) SelectObject(dc, font);
  SetTextColor(dc, oldColour);

  DiagramInput input;
  input.space = &space_;
  input.arrayCount = std::min<int>(static_cast<int>(workArrays_.count), kMaxArrays);
  input.right = client.right;
  input.top = y0;
  input.highlightNewest = highlightNewest;
  // A drive number at or past workImage_'s count is the proposal. With two drives in the image,
  // index 2 takes its level from shownProposal_ and its write policy from the list as it stands
  // now.
  input.label = [this](uint32_t drive, char* out, size_t size) {
    int level = 0;
    bool writeBack = false;
    if (drive < workImage_->logicalDriveCount && drive < kMaxLogicalDrives) {
      level = workImage_->logicalDrives[drive].raidLevel;
      writeBack = workImage_->logicalDrives[drive].writePolicy != 0;
    } else {
      level = shownProposal_.raidLevel;
      writeBack = GetListSelection(this, "WRITE_POLICY_LIST", 1) == 0;
    }
    std::snprintf(out, size, "(R-%d %s)", level, writeBack ? "WBack" : "WThru");
  };
  PaintLogicalDriveDiagram(dc, Display(), input, kCreationDiagram);
}

// Fills the window from the last drive's entry in the panel's image. A count of 0 or above the
// limit is refused, because count - 1 is used as an index.
void ShowLogicalDriveDeletion(AdapterWindow* panel, int logicalDriveCount) {
  if (!panel || logicalDriveCount <= 0 || logicalDriveCount > kMaxLogicalDrives) return;
  const LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(logicalDriveCount - 1)];
  // The top bit is masked off before the lookup, so 0x85 is looked up as 0x05; an unknown code
  // leaves the stripe size at its default.
  const int index = StripeIndexOfCode(entry.stripeCode & 0x7F);
  LogicalDriveParams params{entry.raidLevel, index >= 0 ? kStripeKBByIndex[index] : kParamDefault,
                            entry.writePolicy, entry.readPolicy, entry.cachePolicy, 0,
                            static_cast<int32_t>(LogicalDriveSizeMB(entry))};
  auto* window = new LogicalDriveCreationWindow("raidscrn.dat~LOGICAL_DELETION", panel, params, LD_WINDOW_DELETION);
  StyleHelpPrompts(window);
  if (WindowManager* windows = UI_WINDOW_OBJECT::Windows()) windows->Attach(window);
}

// Removes only the last entry, so the remaining drives keep their numbers and no gap arises. The
// image's count and the panel's own count are lowered together. The return value is 1 even when
// there was nothing to delete.
int DeleteLastLogicalDrive(AdapterWindow* panel) {
  if (!panel) return 1;
  ConfigImage& display = panel->DisplayImage();
  const int count = std::min<int>(display.logicalDriveCount, kMaxLogicalDrives);
  if (count <= 0) return 1;
  display.logicalDrives[static_cast<size_t>(count - 1)] = LogicalDriveEntry{};
  display.logicalDriveCount = static_cast<uint8_t>(count - 1);
  panel->SetLogicalDriveCount(count - 1);
  return 1;
}
