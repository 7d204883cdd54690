// What the adapter panel needs of the main window it sits in and of the dialog layer around
// it. The main window answers it; tests give a host of their own.
#pragma once

#include <cstdint>

#include "engine/requests/request_block.h"
#include "platform/kit/window.h"

class AdapterWindow;
class RequestQueue;

class AdapterPanelHost {
public:
  virtual ~AdapterPanelHost() = default;

  // The main window as a kit window: it holds the logical-drive icons, the channel lists
  // "CHANNELVT_%d" and headers "CHANNEL_%d", and the button "REBUILD_RATE".
  virtual UIW_WINDOW* Window() = 0;
  // The main window's request queue, the index of the server in use, the channel its first
  // channel view shows.
  virtual RequestQueue* Queue() = 0;
  virtual int32_t CurrentServer() = 0;
  virtual int32_t FirstChannelShown() = 0;

  // The scan opened `panel` for the current server (the server combo keeps it).
  virtual void PanelOpened(AdapterWindow* panel) = 0;
  // The main window's rebuild rate, as read by the scan.
  virtual void SetRebuildRate(int32_t rate) = 0;
  // The main window's configuration-modified flag is set.
  virtual void SetConfigurationModified() = 0;

  // One of the program's messages: the rows' texts as lines (secondRow -1: one line), the
  // icon kind and sound of the first row, centred, the default title, OK 14001 and, when
  // cancelCode is not 0, Cancel. The code of the button pressed, or -1.
  virtual int ShowMessageRows(int firstRow, int secondRow, int cancelCode) = 0;

  // A please-wait window of its own for a full re-read ("RAIDSCRN.DAT~START_WINDOW1", titled
  // when `title` is not null) in front, the current one until it is closed.
  virtual void OpenWaitWindow(const char* title) = 0;
  virtual void CloseWaitWindow() = 0;
  // Shows a step in the current please-wait window (none: nothing).
  virtual void ShowWaitStep(const char* text) = 0;

  // Around the body of a full re-read: timer 1 stopped and the poll device attached, then the
  // poll device detached and timer 1 set again.
  virtual void BeginFullRead() = 0;
  virtual void EndFullRead() = 0;
  // The prompt-help window: destroyed at the start of a re-read, made again at its end.
  virtual void DestroyPromptHelp() = 0;
  virtual void CreatePromptHelp() = 0;
  virtual HWND PromptHelpWindow() = 0;
  // A hover handler showed its text in the prompt-help window.
  virtual void SetHintShown() = 0;
  virtual bool ObjectIdentificationOn() = 0;

  // The channel icons of the main window follow the display image (channel 1-3 named, or 0).
  virtual void UpdateChannelIcons(int channelNumber) = 0;
  // Makes and adds the channel list "CHANNELVT_%d" and header "CHANNEL_%d" of `channel` at
  // `left` (the old ones are gone already).
  virtual void PlaceChannelView(int channel, int left) = 0;

  // An operation of the main window is pending, work of this program keeps a drive or logical
  // drive busy, or the performance monitor is on: the adapter may not change.
  virtual bool WorkPending() = 0;
  // The completion of the reconstruction query the adapter check queues.
  virtual RequestCallback ReconstructionQueried() = 0;
  // The orderly end of the program; does not return.
  [[noreturn]] virtual void Shutdown() = 0;
};
