// The event manager: the kit's queue of events and its input devices.
//
// Get polls every attached device, moves the window system's waiting messages into the queue
// (behind what is already queued, painting at once), then hands out the head of the queue.
// While a device other than the keyboard, mouse and caret is attached, Get does not sleep in
// the window system: it keeps polling that device, as the program's poll device needs.
//
// One user-interface thread uses the event manager; nothing here is locked.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/input_device.h"
#include "platform/kit/ui_event.h"

// Where native messages come from. The default takes them from the current window system;
// tests may give a source of their own.
class MessageSource {
public:
  virtual ~MessageSource() = default;
  // Takes the next waiting message without waiting (key presses are translated, so that
  // characters follow); false when none waits.
  virtual bool Peek(MSG& message) = 0;
  // Waits until a message may be there (`timeoutMs` < 0: as long as needed).
  virtual void Wait(int timeoutMs) = 0;
  // Carries out a message at once (painting, timer procedures).
  virtual void Dispatch(const MSG& message) = 0;
};
std::unique_ptr<MessageSource> CreateWindowSystemSource();

class EventManager {
public:
  // REQUIRES: queueSize > 0. The newest event manager is the current one until it is deleted.
  EventManager(WindowsDisplay* display, int queueSize, std::unique_ptr<MessageSource> source = {});
  // Deletes the devices still attached.
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  static EventManager* Current();

  // Puts an event at the tail (Q_END) or the head (Q_BEGIN). 0, or -1 when the queue is full
  // (nothing is queued then).
  int Put(const UI_EVENT& event, int placement = Q_END);
  // Takes the next event. flags: Q_WAIT waits, Q_NO_BLOCK returns at once, Q_NO_POLL takes only
  // what is queued already. 0 with the event, or -1 when none was there (`event` untouched).
  int Get(UI_EVENT& event, int flags = Q_WAIT);

  // Attaching and detaching devices, also while Get polls them. Adding a device twice or
  // removing one that is not attached does nothing. The manager does not own what it holds
  // until its own destruction.
  void Add(InputDevice* device);
  void Subtract(InputDevice* device);
  void AddDevice(InputDevice* device) { Add(device); }
  void RemoveDevice(InputDevice* device) { Subtract(device); }
  bool HasDevice(const InputDevice* device) const;
  // Sends the event to every attached device of that type; the last device's answer, or
  // S_UNKNOWN when there is none.
  EVENT_TYPE DeviceEvent(DEVICE_TYPE type, const UI_EVENT& event);
  // DeviceEvent with the state as the event type (CURSOR_WAIT for the mouse, ...).
  void SetDeviceMode(DEVICE_TYPE type, DEVICE_STATE state);
  InputDevice* FindDevice(DEVICE_TYPE type) const;

  size_t QueueCapacity() const { return capacity_; }
  size_t QueueCount() const { return queue_.size(); }
  void ClearQueue() { queue_.clear(); }
  WindowsDisplay* display() const { return display_; }
  // The idle step used while polled devices are attached and nothing arrives (default: a
  // wait of one millisecond for native messages).
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }

private:
  bool NeedsPolling() const;
  void PollDevices();
  void DrainMessages();
  void ToEvent(const MSG& message, UI_EVENT& event) const;

  WindowsDisplay* display_;
  size_t capacity_;
  std::deque<UI_EVENT> queue_;
  std::vector<InputDevice*> devices_;
  std::unique_ptr<MessageSource> source_;
  std::function<void()> idle_;
  EventManager* previous_;
};
