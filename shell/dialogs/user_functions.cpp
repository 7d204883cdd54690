/*
 * Connects the names used by the screen file to handlers that either queue an event or hand the
 * call to the module owning that window's logic. The queueing handlers share PutAtTail, so the
 * window reacts on a later turn of the event loop, after the handler has returned. The forwarding
 * ones pass their arguments on unchanged, and the only count kept between calls lives in the about
 * box itself.
 */
#include "shell/dialogs/user_functions.h"

#include "platform/kit/event_manager.h"
#include "shell/dialogs/about_window.h"
#include "shell/event_codes.h"
#include "windows/dialogs/rebuild_rate_window.h"
#include "windows/files/file_selection_window.h"

namespace {

// Without a current event manager the event is dropped, and the caller still returns its code.
void PutAtTail(const UI_EVENT& event) {
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

}  // namespace

// A row fills either the user function or the compare function and leaves the other null.
// USER_FUNCTION_ROWS must change with the rows.
const UI_USER_FUNCTION_ROW UserFunctionTable[USER_FUNCTION_ROWS + 1] = {
    {"OkFunction", OkFunction, nullptr},
    {"RaidTypeFunc", RaidTypeFunc, nullptr},
    {"ApplyFunction", ApplyFunction, nullptr},
    {"HScrollBack", HScrollBack, nullptr},
    {"AboutFunction", AboutFunction, nullptr},
    {"FilenameCallback", FilenameCallback, nullptr},
    {"FilterCallback", FilterCallback, nullptr},
    {"NextFunction", NextFunction, nullptr},
    {"DirectoryCompare", nullptr, DirectoryCompare},
    {nullptr, nullptr, nullptr},
};

EVENT_TYPE OkFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) PutAtTail(UI_EVENT(EV_OK));
  return ccode;
}

EVENT_TYPE RaidTypeFunc(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) PutAtTail(UI_EVENT(EV_RAID_TYPE_CHANGED));
  return ccode;
}

EVENT_TYPE ApplyFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) PutAtTail(UI_EVENT(EV_APPLY, EV_APPLY));
  return ccode;
}

// The rebuild-rate bar: its window follows the bar's steps.
EVENT_TYPE HScrollBack(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode) {
  return RebuildRateScrolled(object, event, ccode);
}
// The file selection window's name and filter fields and its directory list.
EVENT_TYPE FilenameCallback(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode) {
  return FileNameEntered(object, event, ccode);
}
EVENT_TYPE FilterCallback(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode) {
  return FilterEntered(object, event, ccode);
}
int DirectoryCompare(ListElement* a, ListElement* b) { return CompareDirectoryItems(a, b); }

EVENT_TYPE AboutFunction(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode != KE_SELECT || !object) return ccode;
  // The count rises before the comparison: from 3 it becomes 4 and posts, from 4 it becomes 5 and
  // posts nothing.
  if (auto* about = dynamic_cast<AboutWindow*>(object->Root()); about && ++about->presses == 4)
    PutAtTail(UI_EVENT(EV_ITEM_CLICKED));
  return ccode;
}

EVENT_TYPE NextFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) PutAtTail(UI_EVENT(KE_NEXT_FIELD));
  return ccode;
}
