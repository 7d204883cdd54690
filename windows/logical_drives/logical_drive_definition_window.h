// The window in which the administrator grows an existing logical drive: ready disks picked
// in the channel lists are added to it by a reconstruction, which may change its RAID level
// and stripe size at the same time. The window talks to no adapter and changes no image: it
// reports the choice with EV_LD_DEFINED and stays alive (WOAF_NO_DESTROY) until the main
// window has read the result fields and deleted it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;

constexpr int kPickSlots = kMaxChannels * kTargetsPerChannel;

class LogicalDriveDefinitionWindow : public UIW_WINDOW {
public:
  // Builds `screenName` ("raidscrn.dat~PHYSICAL_INCLUSION") for `logicalDrive` of `panel`; the
  // caller attaches it and leaves it modeless.
  LogicalDriveDefinitionWindow(const char* screenName, AdapterWindow* panel, int logicalDrive);
  ~LogicalDriveDefinitionWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  // Offers the RAID levels the member count allows: RAID 0 always; RAID 1 at two members;
  // RAID 3 (64 KB stripe only) and RAID 5 above two.
  void FillRaidTypes();
  // The level (0, 1, 3, 5) of the offered entry that is current; -1 when none is.
  int SelectedRaidLevel() const;
  // The stripe in KB of the current "STRIPE_SIZE_LIST" entry; -1 when none is current.
  int SelectedStripeKB() const;
  // The lists and prompts show the logical drive's own level, stripe, size and policies.
  void ShowCurrentSettings(int logicalDrive);

  // The result, read by the main window on EV_LD_DEFINED.
  int32_t logicalDrive = 0;
  int32_t members = 0;
  int32_t picked = 0;
  std::array<int32_t, kPickSlots> pickedChannel{};
  std::array<int32_t, kPickSlots> pickedTarget{};
  int32_t raidLevel = 0;
  int32_t stripeIndex = 0;  // 0-8, the "STRIPE_SIZE_LIST" index

  // A drive row was clicked (EV_ITEM_CLICKED): picks the drive or takes it back.
  void ClickRow(UI_WINDOW_OBJECT* row);

private:
  const LogicalDriveEntry* Entry() const;
  bool InCombo(const UI_WINDOW_OBJECT* entry) const;
  int PickedIndex(int channel, int target) const;
  void Finish(RAW_CODE result);
  void StatusLineEvent(const UI_EVENT& event);

  AdapterWindow* panel_ = nullptr;
  UIW_COMBO_BOX* raidCombo_ = nullptr;
  // RAID 0, 1, 3, 5 as loaded; owned, in the combo box or not.
  std::array<UI_WINDOW_OBJECT*, 4> raidEntries_{};
  bool finished_ = false;
};
