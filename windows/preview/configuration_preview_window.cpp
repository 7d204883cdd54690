/*
 * Shows a proposed configuration as a diagram and as text, and puts it into the panel only when it
 * is accepted. The constructor takes over the proposal, computes space_ for the diagram and then
 * reads the text back through RAID.CON. DrawItem paints from the window's own proposal, so the
 * panel keeps its image until EV_OK. EV_CANCEL and a configuration change leave the panel
 * untouched.
 */
#include "windows/preview/configuration_preview_window.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/logs/log_file.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/config/configuration_text.h"
#include "windows/logical_drives/diagram_painter.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/logical_drives/window_helpers.h"

namespace {
constexpr int kHelpContext = 8;
}

ConfigurationPreviewWindow::ConfigurationPreviewWindow(const char* screenName, std::unique_ptr<ConfigImage> image,
                                                       std::unique_ptr<ArrayTable> arrays, AdapterWindow* panel)
    : UIW_WINDOW(screenName), proposedImage_(std::move(image)), proposedArrays_(std::move(arrays)), panel_(panel) {
  // A missing part becomes an empty one, since the code below dereferences both without asking.
  if (!proposedImage_) proposedImage_ = std::make_unique<ConfigImage>();
  if (!proposedArrays_) proposedArrays_ = std::make_unique<ArrayTable>();
  woStatus |= WOS_OWNERDRAW;
  StyleHelpPrompts(this);
  if (Windows()) Windows()->Center(this);
  // The diagram's records, computed for the proposal itself.
  (void)ComputeArrayFreeSpace(*proposedImage_, *proposedArrays_, space_);

  // The proposal's configuration text, as RAID.CON holds it, in RAIDINFO.
  if (WriteConfigurationText(*proposedImage_, nullptr, nullptr) != 0) return;
  std::ifstream in(LogFilePath("RAID.CON"), std::ios::binary);
  // Leaving early costs only the text: space_ is filled above, so the diagram can still be
  // painted.
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* info = dynamic_cast<UIW_STRING*>(Find("RAIDINFO"));
  if (!info || text.empty()) return;
  // The field takes at most what it can hold.
  if (info->maxLength > 0 && text.size() > static_cast<size_t>(info->maxLength)) text.resize(static_cast<size_t>(info->maxLength));
  info->SetText(text.c_str());
  info->Redisplay();
}

ConfigurationPreviewWindow::~ConfigurationPreviewWindow() = default;

void ConfigurationPreviewWindow::Finish(EVENT_TYPE result, RAW_CODE raw) { FinishOnce(&finished_, this, result, raw); }

EVENT_TYPE ConfigurationPreviewWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_OK:
      // A second EV_OK must not copy the proposal over a panel that may have moved on.
      if (finished_) return event.type;
      if (panel_) {
        // The panel is filled before Finish, so the handler of EV_PREVIEW_ACCEPT finds the new
        // image, count and arrays in place.
        panel_->DisplayImage() = *proposedImage_;
        panel_->SetLogicalDriveCount(std::min<int>(proposedImage_->logicalDriveCount, kMaxLogicalDrives));
        panel_->EditArrays() = *proposedArrays_;
      }
      Finish(EV_PREVIEW_ACCEPT, EV_OK);
      return event.type;
    case EV_CANCEL:
    case EV_CONFIG_CHANGED_NOTICE:  // the proposal predates the change
      Finish(EV_PREVIEW_CANCEL, EV_CANCEL);
      return event.type;
    default:
      return CloseHelpOrKitEvent(this, event, kHelpContext);
  }
}

DiagramInput ConfigurationPreviewWindow::Diagram(const RECT& client) const {
  DiagramInput input;
  // This points into the window, as `image` below points to its proposal, so the returned input
  // must not outlive the window.
  input.space = &space_;
  input.arrayCount = std::min<int>(static_cast<int>(proposedArrays_->count), kMaxArrays);
  input.right = client.right;
  input.top = client.top + ClientTop();
  const ConfigImage* image = proposedImage_.get();
  input.label = [image](uint32_t drive, char* out, size_t size) {
    // A drive number out of range gets no entry and reads (R-0 WThru); level 5 with a write policy
    // other than 0 reads (R-5 WBack).
    const LogicalDriveEntry* e = drive < kMaxLogicalDrives ? &image->logicalDrives[drive] : nullptr;
    std::snprintf(out, size, "(R-%d %s)", e ? e->raidLevel : 0, e && e->writePolicy ? "WBack" : "WThru");
  };
  return input;
}

EVENT_TYPE ConfigurationPreviewWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  UIW_WINDOW::DrawItem(event, ccode);
  auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!context || !context->dc) return 1;
  // The input is built anew from each draw's client rectangle, so the diagram follows a change of
  // size.
  PaintLogicalDriveDiagram(context->dc, Display(), Diagram(context->client), kPreviewDiagram);
  return 1;
}
