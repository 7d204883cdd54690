// Enclosure processors: the processor device of a drive enclosure, with fans, power supplies,
// temperature sensors and drive slots whose states can change. Three kinds, told apart by
// the management program from their INQUIRY answers:
//
//   simple  any other processor: three RECEIVE pages (0 status, 1 usage, 2 insertion counts)
//           with 2 fans, 3 power supplies, 1 sensor and 6 slots; SEND sounds the alarm.
//   safte   a SAF-TE processor ("SAF-TE" at INQUIRY bytes 44-49): READ BUFFER buffers 0
//           configuration, 1 status, 2 usage, 3 insertions, 4 slot status; WRITE BUFFER
//           commands 0x10 slot status, 0x12 slot operation, 0x15 global flags (the alarm).
//   paged   an enclosure whose pages are read with RECEIVE, the page in CDB byte 5: 0
//           configuration, 1 status (laid out as the SAF-TE ones), 2 usage, 3 insertions;
//           SEND sounds the alarm. Its INQUIRY vendor comes from the machine description.
//
// Element states use the SAF-TE codes: fans 0 operational, 1 malfunctioning, 2 not
// installed, 0x80 unknown; power supplies 0x00 on, 0x01 off, 0x10 malfunctioning and on,
// 0x11 malfunctioning and off, 0x20 not present, 0x21 present, 0x80 unknown. Temperatures are
// degrees Fahrenheit; a sensor is out of range above kTemperatureHighF or below
// kTemperatureLowF. SEND DIAGNOSTIC fails (HARDWARE ERROR, ASC 0x40) while a fan or a power
// supply is malfunctioning or a sensor is out of range.
//
// Thread safety: every method takes the enclosure's own lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/adapter/scsi_device.h"

namespace adapter {

enum class EnclosureKind { kSimple = 1, kSafte = 2, kPaged = 3 };
const char* EnclosureKindName(EnclosureKind kind);
bool EnclosureKindFromName(const std::string& name, EnclosureKind* kind);

struct EnclosureLayout {
  int fans = 2;
  int powerSupplies = 2;
  int sensors = 2;
  std::vector<uint8_t> slotIds = {0, 1, 2, 3};  // the SCSI id in each slot, at most 16 slots
};

// What can change, for the machine's hardware state file.
struct EnclosureState {
  std::vector<uint8_t> fans;
  std::vector<uint8_t> powerSupplies;
  std::vector<int> temperatures;
  std::vector<uint8_t> slots;        // slot status byte (0x01 ok, 0x02 faulty, 0x04 rebuilding ...)
  std::vector<uint16_t> insertions;  // devices inserted into each slot
  bool alarm = false;
  uint32_t powerCycles = 0;
  uint32_t powerOnMinutes = 0;
};

class Enclosure : public BasicDevice {
public:
  static constexpr int kTemperatureHighF = 113;
  static constexpr int kTemperatureLowF = 32;
  static constexpr int kMaximumSlots = 16;
  static constexpr int kMaximumElements = 8;
  static constexpr int kDefaultTemperatureF = 77;

  // The simple kind always has its fixed layout; the others take `layout`, bounded.
  Enclosure(EnclosureKind kind, InquiryIdentity identity, EnclosureLayout layout);
  EnclosureKind Type() const { return type_; }

  ScsiOutcome Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                      std::vector<uint8_t>* in, uint32_t inLimit) override;
  void ChannelDeviceChanged(int target, bool present, bool inserted) override;

  // Fault injection; false when the element does not exist.
  bool SetFan(int index, uint8_t status);
  bool SetPowerSupply(int index, uint8_t status);
  bool SetTemperature(int index, int fahrenheit);
  bool SetSlot(int index, uint8_t status);
  EnclosureState State() const;
  // Takes the saved state over where its sizes match the enclosure's; false otherwise.
  bool Restore(const EnclosureState& state);
  EnclosureLayout Layout() const;
  // Slot operations received (WRITE BUFFER 0x12), per slot: the last operation byte.
  std::vector<uint8_t> SlotOperations() const;

protected:
  std::vector<uint8_t> InquiryData() const override;

private:
  bool Faulty() const;  // REQUIRES: lock_ held
  uint16_t TemperatureFlags() const;
  std::vector<uint8_t> ConfigurationPage() const;
  std::vector<uint8_t> StatusPage(int temperatureOffset) const;
  std::vector<uint8_t> UsagePage(bool shortForm) const;
  std::vector<uint8_t> InsertionPage(size_t bytes) const;
  std::vector<uint8_t> SimpleStatusPage() const;
  std::vector<uint8_t> SlotStatusPage() const;
  ScsiOutcome Answer(std::vector<uint8_t> page, uint32_t allocation, std::vector<uint8_t>* in, uint32_t inLimit);

  EnclosureKind type_;
  mutable std::mutex lock_;
  EnclosureLayout layout_;
  EnclosureState state_;
  std::vector<bool> present_;
  std::vector<uint8_t> slotOperations_;
};

}  // namespace adapter
