// The automatic configuration's proposal shown before it is taken: its configuration text in
// RAIDINFO and a diagram of the proposed arrays with their logical drives. OK copies the
// proposal into the adapter panel's display image and edit array table and posts
// EV_PREVIEW_ACCEPT; Cancel (or the close box) posts EV_PREVIEW_CANCEL; each after KE_CLOSE
// {25004}.
#pragma once

#include <memory>

#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"
#include "engine/config/config_image.h"
#include "platform/kit/controls.h"
#include "windows/logical_drives/diagram_painter.h"

class AdapterWindow;

class ConfigurationPreviewWindow : public UIW_WINDOW {
public:
  // Takes ownership of the proposal. `screenName`: "raidscrn.dat~AUTO_CREATION".
  ConfigurationPreviewWindow(const char* screenName, std::unique_ptr<ConfigImage> proposedImage,
                             std::unique_ptr<ArrayTable> proposedArrays, AdapterWindow* panel);
  ~ConfigurationPreviewWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  const ConfigImage& ProposedImage() const { return *proposedImage_; }
  const ArrayTable& ProposedArrays() const { return *proposedArrays_; }
  // What the diagram shows in a client area (the bands and boxes, for tests).
  DiagramInput Diagram(const RECT& client) const;

private:
  void Finish(EVENT_TYPE result, RAW_CODE raw);

  std::unique_ptr<ConfigImage> proposedImage_;
  std::unique_ptr<ArrayTable> proposedArrays_;
  AdapterWindow* panel_ = nullptr;
  ArrayFreeSpaceTable space_{};
  bool finished_ = false;
};
