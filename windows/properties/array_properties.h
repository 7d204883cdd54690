// The array property window "RAIDSCRN.DAT~ARRAY_PROPERTIES" (one array of the shown array
// table with its members, stepped with Previous and Next) and the delete-array window
// "RAIDSCRN.DAT~DELETE_ARRAY" (the last array, deleted from both array tables when the user
// confirms). AdapterWindow::IsArrayInUse is defined beside them.
#pragma once

class AdapterWindow;

// Modal; `array` is 0-based. One outside the shown array table opens nothing.
void ShowArrayProperties(AdapterWindow* panel, int array);
// Modal; 1 when the last array was deleted, else 0 (no array, the array is used by a logical
// drive, cancelled).
int ShowDeleteArrayWindow(AdapterWindow* panel);
