/*
 * Keeps a device's state in step with the events sent to it; the mouse also turns cursor states
 * into system pointers and leaves other events to the base.
 */
#include "platform/kit/input_device.h"

#include "platform/kit/event_manager.h"

InputDevice::~InputDevice() {
  // Already null when the event manager's destructor deletes the device, so the list is not
  // touched twice.
  if (eventManager) eventManager->Subtract(this);
}

void* InputDevice::Information(INFO_REQUEST, void*) { return nullptr; }

EVENT_TYPE InputDevice::Event(const UI_EVENT& event) {
  // A type outside -1299 to DEVICE_ACTIVE changes nothing, and the old state is the answer.
  if (event.type <= DEVICE_ACTIVE && event.type >= -1299) state = event.type;
  return state;
}

void InputDevice::Poll() {}

EVENT_TYPE MouseDevice::Event(const UI_EVENT& event) {
  static const struct {
    DEVICE_STATE state;
    LPCSTR cursor;
  } kCursors[] = {{CURSOR_ARROW, IDC_ARROW}, {CURSOR_WAIT, IDC_WAIT}, {CURSOR_IBEAM, IDC_IBEAM},
                  {CURSOR_CROSS, IDC_CROSS}, {CURSOR_HAND, IDC_HAND}};
  for (const auto& c : kCursors) {
    if (event.type == c.state) {
      state = c.state;
      SetCursor(LoadCursorA(nullptr, c.cursor));
      return state;
    }
  }
  return InputDevice::Event(event);
}
