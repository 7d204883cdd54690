#include "windows/printing/text_file_printing.h"

void PrintTextFile(HINSTANCE, HWND, const char*) {}
