#include "windows/dialogs/connector_information.h"

void ShowConnectorInformation(MainWindow*) {}
