#include "platform/kit/event_manager.h"

#include <algorithm>

#include "platform/win32/window_system.h"

namespace {

EventManager* gCurrent = nullptr;

// At most this many native messages move into the queue per Get, so that a flood of input
// cannot keep Get from returning.
constexpr int kDrainPerGet = 64;

class WindowSystemSource : public MessageSource {
public:
  bool Peek(MSG& message) override {
    if (!win32::WindowSystem::Current()) return false;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&message);
    return true;
  }
  void Wait(int timeoutMs) override {
    if (!win32::WindowSystem::Current()) return;
    if (timeoutMs < 0) {
      WaitMessage();
      return;
    }
    // The window system waits only until a message; a short timer bounds the wait.
    UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(std::max(timeoutMs, 1)), nullptr);
    WaitMessage();
    KillTimer(nullptr, timer);
  }
  void Dispatch(const MSG& message) override { DispatchMessageA(&message); }
};

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

}  // namespace

std::unique_ptr<MessageSource> CreateWindowSystemSource() {
  return std::make_unique<WindowSystemSource>();
}

EventManager::EventManager(WindowsDisplay* display, int queueSize, std::unique_ptr<MessageSource> source)
    : display_(display),
      capacity_(static_cast<size_t>(std::max(queueSize, 1))),
      source_(source ? std::move(source) : CreateWindowSystemSource()),
      previous_(gCurrent) {
  gCurrent = this;
}

EventManager::~EventManager() {
  while (!devices_.empty()) {
    InputDevice* device = devices_.back();
    devices_.pop_back();
    device->eventManager = nullptr;
    delete device;
  }
  if (gCurrent == this) gCurrent = previous_;
}

EventManager* EventManager::Current() { return gCurrent; }

int EventManager::Put(const UI_EVENT& event, int placement) {
  if (queue_.size() >= capacity_) return -1;
  if (placement == Q_BEGIN) queue_.push_front(event); else queue_.push_back(event);
  return 0;
}

bool EventManager::NeedsPolling() const {
  for (const InputDevice* d : devices_)
    if (d->type != DEVTYPE_KEYBOARD && d->type != DEVTYPE_MOUSE && d->type != DEVTYPE_CARET) return true;
  return false;
}

void EventManager::PollDevices() {
  // A device may attach or detach devices (itself too) while it polls: walk a copy and skip
  // those that have gone.
  std::vector<InputDevice*> devices = devices_;
  for (InputDevice* d : devices)
    if (HasDevice(d)) d->Poll();
}

void EventManager::ToEvent(const MSG& message, UI_EVENT& event) const {
  event = UI_EVENT{};
  event.message = message;
  event.position.column = message.pt.x;
  event.position.line = message.pt.y;
  if (IsKeyDown(message.message)) {
    RAW_CODE modifiers = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) modifiers |= KEY_SHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000) modifiers |= KEY_CONTROL;
    if (message.message == WM_SYSKEYDOWN || (GetKeyState(VK_MENU) & 0x8000)) modifiers |= KEY_ALT;
    event.type = E_KEY;
    event.rawCode = static_cast<RAW_CODE>(message.wParam & 0xFF) | modifiers;
    event.modifiers = modifiers;
  } else {
    event.type = E_MSWINDOWS;
    event.rawCode = static_cast<RAW_CODE>(message.message);
  }
}

namespace {

bool IsUserInput(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSEWHEEL ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCRBUTTONUP) || message == WM_KEYDOWN || message == WM_KEYUP ||
         message == WM_CHAR || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

}  // namespace

void EventManager::DrainMessages() {
  // The window system turns raw input into a message for the window that takes it (the
  // capture, the focus) only as the message is taken: one input message at a time waits here,
  // so that what it does (a capture taken or let go, the focus moved) decides where the next
  // one goes.
  for (const UI_EVENT& queued : queue_)
    if ((queued.type == E_MSWINDOWS || queued.type == E_KEY) && IsUserInput(queued.message.message)) return;
  MSG message;
  for (int n = 0; n < kDrainPerGet && queue_.size() < capacity_ && source_->Peek(message); ++n) {
    // Painting, and a timer's own procedure, are carried out at once. (The wait's timer is
    // killed before the wait returns, so it never comes here.)
    if (message.message == WM_PAINT || (message.message == WM_TIMER && message.lParam)) {
      source_->Dispatch(message);
      continue;
    }
    UI_EVENT event;
    ToEvent(message, event);
    queue_.push_back(event);
    if (IsUserInput(message.message)) return;
  }
}

int EventManager::Get(UI_EVENT& event, int flags) {
  for (;;) {
    if (!(flags & Q_NO_POLL)) {
      PollDevices();
      DrainMessages();
    }
    if (!queue_.empty()) {
      event = queue_.front();
      queue_.pop_front();
      return 0;
    }
    if (flags & (Q_NO_POLL | Q_NO_BLOCK)) return -1;
    if (NeedsPolling()) {
      if (idle_) idle_(); else source_->Wait(1);
    } else if (win32::WindowSystem::Current() || dynamic_cast<WindowSystemSource*>(source_.get()) == nullptr) {
      source_->Wait(-1);
    } else {
      return -1;  // nothing could ever arrive
    }
  }
}

void EventManager::Add(InputDevice* device) {
  if (!device || HasDevice(device)) return;
  if (device->eventManager && device->eventManager != this) device->eventManager->Subtract(device);
  devices_.push_back(device);
  device->eventManager = this;
}

void EventManager::Subtract(InputDevice* device) {
  auto it = std::find(devices_.begin(), devices_.end(), device);
  if (it == devices_.end()) return;
  devices_.erase(it);
  device->eventManager = nullptr;
}

bool EventManager::HasDevice(const InputDevice* device) const {
  return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

EVENT_TYPE EventManager::DeviceEvent(DEVICE_TYPE type, const UI_EVENT& event) {
  EVENT_TYPE answer = S_UNKNOWN;
  std::vector<InputDevice*> devices = devices_;
  for (InputDevice* d : devices)
    if (HasDevice(d) && d->type == type) answer = d->Event(event);
  return answer;
}

void EventManager::SetDeviceMode(DEVICE_TYPE type, DEVICE_STATE state) {
  DeviceEvent(type, UI_EVENT(state));
}

InputDevice* EventManager::FindDevice(DEVICE_TYPE type) const {
  for (InputDevice* d : devices_)
    if (d->type == type) return d;
  return nullptr;
}
