// The adapter panel: a combo box of the adapters of the current server ("Adapter_%d"), which
// holds the two configuration images of the adapter in use: the adapter image (what the
// adapter holds, read with REQ_READ_CONFIG) and the display image (what the windows show and
// edit). The server combo box creates, owns and deletes it.
//
// What is here is what start-up and the main loop rely on: the scan at server opening reads
// the configuration into both images, a re-read reads it again, and the adapter check.
#pragma once

#include <cstdint>

#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class ServerComboBox;

class AdapterWindow : public UIW_COMBO_BOX {
public:
  // A combo box at cell 41, 0, 27 wide, with a "dummyWhite" placeholder item and a scroll bar.
  explicit AdapterWindow(ServerComboBox* serverCombo);

  // The adapter scan at server opening: the items "Adapter_1" .. "Adapter_<count>" (value
  // EV_ADAPTER_CHOSEN), CurrentAdapter and the index 0, then the configuration read into the
  // adapter image and copied into the display image. A failed read shows " !!! Error in
  // System !!!" / "   Failed to Read.      " and ends the program through Shutdown.
  void Scan(int adapterCount, int first);
  // Reads the configuration again (every mode); a failed read leaves the images as they are.
  void Reread(int mode);
  // The check after a re-read of an adapter change.
  void CheckAdapter();
  // Takes the panel's logical-drive icons out of the main window (a server switch).
  void RemoveLogicalDriveIcons();

  int AdapterCount() const { return adapterCount_; }
  const ConfigImage& DisplayImage() const { return displayImage_; }
  const ConfigImage& AdapterImage() const { return adapterImage_; }
  const char* AdapterName() const { return adapterName_; }

private:
  bool ReadConfiguration();

  ServerComboBox* serverCombo_;
  int adapterCount_ = 0;
  int adapterIndex_ = 0;
  char adapterName_[20] = {};
  ConfigImage adapterImage_{};
  ConfigImage displayImage_{};
};
