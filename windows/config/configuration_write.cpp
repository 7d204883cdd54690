#include "windows/config/configuration_write.h"

#include "engine/logs/log_file.h"
#include "windows/config/configuration_text.h"

int RecordConfigurationWrite(int32_t status, const ConfigImage& written) {
  if (status != 0) return 1;
  WriteLogLine(kConfigWriteLogLine);
  if (WriteConfigurationText(written, nullptr, nullptr) == 0) AppendConfigTextToLog();
  return 0;
}

// Not built yet: nothing is written.
int WriteConfiguration(MainWindow* /*main*/) { return 1; }
