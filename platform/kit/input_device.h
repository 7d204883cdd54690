// The input devices of the window kit. The event manager polls every attached device on each
// Get; a device may put events into the queue from its Poll. The program derives its own
// devices (the poll device) from InputDevice.
#pragma once

#include "platform/kit/ui_event.h"

class EventManager;
class WindowsDisplay;

class InputDevice {
public:
  InputDevice(DEVICE_TYPE type, DEVICE_STATE state) : type(type), state(state) {}
  // Takes the device off its event manager when it is still attached.
  virtual ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // Answers questions about the device (none are defined by the base; null).
  virtual void* Information(INFO_REQUEST request, void* data);
  // An event sent to the device (EventManager::DeviceEvent, SetDeviceMode). The base takes a
  // device state (DEVICE_ACTIVE, CURSOR_WAIT, ...) as its new state; returns the state.
  virtual EVENT_TYPE Event(const UI_EVENT& event);
  // Called by the event manager on every Get while the device is attached.
  virtual void Poll();

  DEVICE_TYPE type;
  DEVICE_STATE state;
  EventManager* eventManager = nullptr;  // set while attached
};

// Keyboard: keeps the modifier state of the last key event.
class KeyboardDevice : public InputDevice {
public:
  KeyboardDevice() : InputDevice(DEVTYPE_KEYBOARD, DEVICE_ACTIVE) {}
};

// Mouse: CURSOR_* states set the pointer image of the window system.
class MouseDevice : public InputDevice {
public:
  MouseDevice() : InputDevice(DEVTYPE_MOUSE, CURSOR_ARROW) {}
  EVENT_TYPE Event(const UI_EVENT& event) override;
};

// Caret: insert or overstrike mode of the text fields, or hidden.
class CaretDevice : public InputDevice {
public:
  CaretDevice() : InputDevice(DEVTYPE_CARET, CARET_INSERT) {}
};
