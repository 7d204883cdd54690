// Sessions over a RAID 5: the steps that several scenarios share. A small machine of a few
// disks (so that long operations end within a scenario), easy configuration of channel 1's
// first three disks as one RAID 5, where the session clicks for them, and the operating
// system's side of the logical drive through the driver once the program has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/embedded_machine.h"
#include "platform/scsiport/port.h"
#include "tests/integration/scenario_fixture.h"

namespace scenario {

// The operating system's side of logical drive `drive` through the driver.
scsiport::ScsiResult Scsi(EmbeddedMachine& run, uint8_t drive, std::vector<uint8_t> cdb, uint32_t dataIn,
                          std::vector<uint8_t> dataOut = {});
bool Write10(EmbeddedMachine& run, uint32_t lba, const std::vector<uint8_t>& data);
// The blocks read, or nothing when the read failed.
std::vector<uint8_t> Read10(EmbeddedMachine& run, uint32_t lba, uint16_t blocks);
// The sectors of logical drive `drive` in arraysim's show, or 0.
uint64_t SectorsOfLogicalDrive(const std::string& show, int drive);

class RaidScenarioTest : public ScenarioTest {
protected:
  // The small machine's disks: channel 1, targets 0 to disks-1, of this many sectors each.
  static constexpr uint32_t kSmallDiskSectors = 131072;

  // A machine of `disks` small disks on channel 1.
  void MakeSmallMachine(int disks = 3);
  // Easy configuration of channel 1's targets 0-2 as one RAID 5, saved; initialized when
  // `initialize`.
  void EasyRaid5(const Screen& main, bool initialize = false);
  // A session on the small machine with the firmware at `timeFactor`: logged in with all
  // access, the RAID 5 made by easy configuration and initialized from the save's question,
  // until RAID.LOG says the initialization started. *main: the main window before it.
  void StartInitializingRaid5(const std::string& timeFactor, Screen* main);
  // The same up to the save: the targets chosen, Apply and OK; "Save Configuration ?" stands
  // in front.
  void ChooseEasyRaid5(const Screen& main);
  // Whether a message of the dialog layer (a notice, a question) stands on `screen`: its
  // caption bar where the layer centres its messages.
  bool MessageShown(const Screen& screen);
  // A message in front of the main window (a notice, the end of a progress): its OK.
  void AnswerMessage();
  // Pattern data the scenarios write through the driver before they break something.
  static std::vector<uint8_t> Pattern(size_t blocks);
  // The centres of easy configuration's first channel's rows 0-2 and of Apply and OK, as the
  // window centred.
  void EasyLayout(std::vector<POINT>* rows, POINT* apply, POINT* ok);

private:
  RECT messageFrame_{};  // where the dialog layer shows its messages, once known
};

}  // namespace scenario
