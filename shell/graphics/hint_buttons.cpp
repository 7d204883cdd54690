#include "shell/graphics/hint_buttons.h"

#include <cstdio>

HintButton::HintButton(int left, int top, int width, EVENT_TYPE value, const char* bitmap, const char* name,
                       const char* text, MainWindow* main)
    : UIW_BUTTON(left, top, width, "", 0x220, WOF_MINICELL | WOF_JUSTIFY_CENTER, nullptr, value, bitmap), owner(main) {
  stringID = name != nullptr ? name : "";
  std::snprintf(hint, sizeof hint, "%s", text != nullptr ? text : "");
}

EnclosureAlertButton::EnclosureAlertButton(MainWindow* main, int left, int top, int width, const char* bitmap)
    : UIW_BUTTON(left, top, width, "", 0x220, WOF_MINICELL | WOF_JUSTIFY_CENTER, nullptr, EV_ALERT_CLICKED, bitmap),
      owner(main) {}

EVENT_TYPE EnclosureAlertButton::Event(const UI_EVENT& event) {
  if (event.type != EV_ALERT_TOGGLE) return UIW_BUTTON::Event(event);
  if (alertState == 1) {
    btFlags = BTF_NO_3D;
    QueryInfo(INFO_FLAGS_CHANGED, nullptr);
    LoadBitmap("alertok");
  } else {
    btFlags = 0x220;
    QueryInfo(INFO_FLAGS_CHANGED, nullptr);
    LoadBitmap("alertbad");
  }
  Redisplay();
  alertState = alertState == 1 ? 0 : 1;
  return event.type;
}

ChannelButton::ChannelButton(MainWindow* main, int mode, int left, int top, int width, const char* text,
                             uint16_t flags, uint16_t wo, USER_FUNCTION user, EVENT_TYPE value, const char* bitmap,
                             const char* text2)
    : UIW_BUTTON(left, top, width, text, flags, wo, user, value, bitmap),
      channelValue(value),
      owner(main),
      placementMode(mode) {
  std::snprintf(hint, sizeof hint, "%s", text2 != nullptr ? text2 : "");
}
