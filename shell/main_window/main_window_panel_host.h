// The main window as the adapter panel sees it (AdapterPanelHost): its kit window, queue and
// fields, the dialog layer's messages and wait windows, timer 1 and the poll device around a
// full re-read, the prompt-help window, the channel icons and views.
#pragma once

#include <vector>

#include "shell/adapter_panel/panel_host.h"

class MainWindow;
class WaitWindow;

class MainWindowPanelHost : public AdapterPanelHost {
public:
  explicit MainWindowPanelHost(MainWindow* main) : main_(main) {}
  ~MainWindowPanelHost() override;

  UIW_WINDOW* Window() override;
  RequestQueue* Queue() override;
  int32_t CurrentServer() override;
  int32_t FirstChannelShown() override;
  void PanelOpened(AdapterWindow* panel) override;
  void SetRebuildRate(int32_t rate) override;
  void SetConfigurationModified() override;
  int ShowMessageRows(int firstRow, int secondRow, int cancelCode) override;
  void OpenWaitWindow(const char* title) override;
  void CloseWaitWindow() override;
  void ShowWaitStep(const char* text) override;
  void BeginFullRead() override;
  void EndFullRead() override;
  void DestroyPromptHelp() override;
  void CreatePromptHelp() override;
  HWND PromptHelpWindow() override;
  void SetHintShown() override;
  bool ObjectIdentificationOn() override;
  void UpdateChannelIcons(int channelNumber) override;
  void PlaceChannelView(int channel, int left) override;
  bool WorkPending() override;
  RequestCallback ReconstructionQueried() override;
  [[noreturn]] void Shutdown() override;

private:
  struct OpenWait {
    WaitWindow* window;
    WaitWindow* previous;
  };
  MainWindow* main_;
  std::vector<OpenWait> waits_;
};

// The completion of the adapter check's reconstruction query until the reconstruction flow
// takes its answer over: the answer is dropped and the block freed.
int DropReconstructionQuery(int32_t status, int32_t arg, RequestBlock* block);
