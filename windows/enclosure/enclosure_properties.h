// The enclosure processor's identification window "RAIDSCRN.DAT~CONNER_PROPERTY": product,
// vendor and firmware of the processor at (channel, target), and the insertion count of the
// slot chosen in INSERT_DRIVE_LIST.
#pragma once

class AdapterWindow;

// Modal.
void ShowEnclosureProperties(AdapterWindow* panel, int channel, int target);
