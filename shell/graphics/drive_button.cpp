#include "shell/graphics/drive_button.h"

DriveButton::DriveButton(int target, int left, int top, int width, const char* text, uint16_t flags, uint16_t wo,
                         USER_FUNCTION user, EVENT_TYPE value, const char* bitmap)
    : UIW_BUTTON(left, top, width, text, flags, wo, user, value, bitmap), row(target) {
  font = 0;
}
