// Building kit objects from screen-file records: the class table (class id -> object) and the
// kit's default storage.
#pragma once

#include "platform/kit/screen_record.h"
#include "platform/kit/window_object.h"

namespace kitfactory {

// A new object of the record's class with the record's fields (children included), or null
// when the class id is not in the table. `error` is set when something inside could not be
// built (the reading of children stops there).
UI_WINDOW_OBJECT* CreateObject(const UI_OBJECT_RECORD& record, bool& error);
bool IsKnownClass(int16_t classId);

}  // namespace kitfactory

// The storage windows are read from when none is given; null until the program sets one.
void SetDefaultStorage(UI_STORAGE* storage);
UI_STORAGE* DefaultStorage();
