#include "windows/dialogs/log_file_window.h"

#include "engine/requests/request_block.h"

void ShowLogFileWindow(MainWindow*, char* text) { FreeRequestBuffer(text); }
