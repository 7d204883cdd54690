#include "windows/dialogs/log_file_window.h"

void ShowLogFileWindow(MainWindow*, char* text) { delete[] text; }
