/*
 * Shows two modal windows about the adapter, each built first, filled from a fresh request and
 * ended on every path out. A failed request ends the unshown window and puts up the failure
 * message instead. The request block is freed as soon as the request returns, because the answers
 * land in storage of their own: the panel's inquiry record or a local buffer.
 */
#include "windows/properties/adapter_properties.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/logs/log_file.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/config/configuration_text.h"
#include "windows/properties/property_window_frame.h"

namespace {

constexpr size_t kChannelInfoSize = 12;

// Up to four characters of a version; a NUL among them ends it early.
std::string Version(const char* characters) { return std::string(characters, strnlen(characters, 4)); }

// False means the file could not be opened or the read broke off. An empty file is a success with
// empty text, which the caller replaces with its own sentence.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The window is attached only here, after its fields are filled, so a request that fails earlier
// never shows it half filled.
void RunUntilOk(UIW_WINDOW* window) {
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK};
  RunModal(window, kCodes, 1);
}

}  // namespace

void ShowAdapterProperties(AdapterWindow* panel) {
  if (panel == nullptr) return;
  // The text is produced anew from the display image before RAID.CON is read below; the order
  // matters, or the window could show an older configuration.
  WriteConfigurationText(panel->DisplayImage(), nullptr, nullptr);
  UIW_WINDOW* window = BuildPropertyWindow("raidscrn.dat~ADAPTER_PROPERTIES_NEW");
  std::string text;
  if (!ReadWholeFile(LogFilePath("RAID.CON"), &text)) {
    EndPropertyWindow(window);
    return;
  }
  if (text.empty()) text = "No logical drive has been configured.";
  if (auto* info = dynamic_cast<UIW_STRING*>(window->Find("RAIDINFO"))) {
    // The limit is raised before the text is set, with one more for the closing NUL, so that a
    // long configuration is not held to the screen's own length.
    info->maxLength = static_cast<int>(text.size()) + 1;
    info->SetText(text.c_str());
  }

  RequestBlock* block = NewRequestBlock();
  // This is a reference to the panel's own record, so the request refreshes what the panel holds
  // as well as what is shown here.
  AdapterInquiryRecord& inquiry = panel->Inquiry();
  const int failed = RunPropertyRequest(panel, block, REQ_ADAPTER_INQUIRY, 0, &inquiry, true);
  FreeRequestBlock(block);
  if (failed) {
    EndPropertyWindow(window);
    ShowFailedToConfigure(panel);
    return;
  }
  ShowValue(window, "VERSION", Version(inquiry.firmwareVersion));
  ShowValue(window, "BIOS_VERSION", Version(inquiry.biosVersion));
  ShowValue(window, "REBUILD_RATE", std::to_string(inquiry.rebuildRate));
  ShowValue(window, "CACHE_SIZE", std::to_string(inquiry.cacheSizeMb) + " [MB]");
  RunUntilOk(window);
  EndPropertyWindow(window);
}

int ShowChannelInfo(AdapterWindow* panel, int channel) {
  // The range check also protects the index into `answer` further down, which is computed from the
  // channel.
  if (panel == nullptr || channel < 0 || channel >= kMaxChannels) return 1;
  UIW_WINDOW* window = BuildPropertyWindow("RAIDSCRN.DAT~CHANNEL_INFO");
  uint8_t answer[kChannelInfoSize] = {};
  RequestBlock* block = NewRequestBlock();
  const int failed = RunPropertyRequest(panel, block, REQ_GET_CHANNEL_INFO, channel, answer, true);
  FreeRequestBlock(block);
  if (failed) {
    EndPropertyWindow(window);
    ShowFailedToConfigure(panel);
    return 1;
  }
  char title[16];
  std::snprintf(title, sizeof title, "Channel %d", channel + 1);
  window->QueryInfo(INFO_WRITE_TEXT, title);
  // The state bytes start at offset 2, one for each channel: channel 0 reads byte 2 and channel 1
  // reads byte 3. Any nonzero value counts as activated.
  ShowValue(window, "STATE_PROMPT", answer[2 + channel] != 0 ? "Activated" : "Deactivated");
  char termination[32];
  panel->TerminationText(channel, answer, termination, sizeof termination);
  ShowValue(window, "TERMI_PROMPT", termination);
  RunUntilOk(window);
  EndPropertyWindow(window);
  return 0;
}
