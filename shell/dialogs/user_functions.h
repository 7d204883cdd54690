// The screen user functions that the screen file binds to objects by name, and the compare
// function it binds to a list. Every user function acts only on KE_SELECT (the object was
// chosen) and returns the logical code it was given; most reach their window by putting an
// event at the tail of the kit's queue.
#pragma once

#include "platform/kit/window_object.h"

// Nine rows in table order, then the end row (null name). Names match without regard to case.
constexpr int USER_FUNCTION_ROWS = 9;
extern const UI_USER_FUNCTION_ROW UserFunctionTable[USER_FUNCTION_ROWS + 1];

EVENT_TYPE OkFunction(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);      // puts {14001}
EVENT_TYPE RaidTypeFunc(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);    // puts {25100}
EVENT_TYPE ApplyFunction(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);   // puts {14005, 14005}
EVENT_TYPE HScrollBack(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);     // rebuild-rate bar
EVENT_TYPE AboutFunction(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);   // about box presses
EVENT_TYPE FilenameCallback(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);
EVENT_TYPE FilterCallback(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);
EVENT_TYPE NextFunction(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);    // puts {1055}
int DirectoryCompare(ListElement* a, ListElement* b);
