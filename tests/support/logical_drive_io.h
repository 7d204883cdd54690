// The operating system's side of a logical drive: one SCSI request to target `drive` of the
// first adapter's bus 0 through the port driver, data in (`dataIn` bytes) or out.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/scsiport/port.h"

namespace xtest {

inline scsiport::ScsiResult ScsiToLogicalDrive(scsiport::Port& port, uint8_t drive, std::vector<uint8_t> cdb,
                                               uint32_t dataIn, std::vector<uint8_t> dataOut = {}) {
  scsiport::ScsiRequest r;
  r.pathId = 0;
  r.targetId = drive;
  r.cdb = std::move(cdb);
  if (!dataOut.empty()) {
    r.srbFlags = SRB_FLAGS_DATA_OUT;
    r.data = std::move(dataOut);
  } else if (dataIn) {
    r.srbFlags = SRB_FLAGS_DATA_IN;
    r.data.assign(dataIn, 0);
  }
  return port.Execute(0, r);
}

}  // namespace xtest
