// The connector information window "RAIDSCRN.DAT~CONNECTOR_INFORMATION": the remote line's
// server name and telephone number.
#pragma once

class MainWindow;

// Runs the window modally until OK; without a remote line nothing is shown.
void ShowConnectorInformation(MainWindow* main);
