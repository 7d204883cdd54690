// The port stand-in under a toy miniport and a toy PCI device.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/scsiport/miniport.h"
#include "platform/scsiport/port.h"
#include "platform/win32/kernel.h"

namespace {

constexpr uint16_t kToyVendor = 0x1234;
constexpr uint16_t kToyDevice = 0x5678;
constexpr uint32_t kCommand = 0x00;  // write: physical address of a command block
constexpr uint32_t kStatus = 0x04;   // read: 0x80000000 | tag when a command has finished
constexpr uint32_t kAck = 0x08;      // write: the status has been read; the line drops
// A command block has three 32-bit words, with the tag at offset 4 and the piece count at 8. Up to
// four pairs of physical address and length follow: 12 + 32 = 44 bytes.
constexpr uint32_t kCommandBlockSize = 12 + 4 * 8;

// A device that adds its id to every byte of up to four data pieces, on its own thread.
class ToyDevice : public scsiport::PciFunction {
public:
  ToyDevice(scsiport::DmaSpace& dma, uint8_t id) : dma_(dma), id_(id) {
    le::Put16(config_, kToyVendor);
    le::Put16(config_ + 2, kToyDevice);
    thread_ = std::thread([this] { Run(); });
  }
  // The stop flag is set under the lock so that Run can't miss the wake-up. The join comes after
  // the lock is released, because Run needs the lock to see the flag and return.
  ~ToyDevice() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      wake_.notify_all();
    }
    thread_.join();
  }
  void ReadConfig(uint32_t offset, uint8_t* out, uint32_t length) const override {
    // Reads past the 256 bytes of configuration space give 0xFF.
    for (uint32_t i = 0; i < length; ++i) out[i] = offset + i < 256 ? config_[offset + i] : 0xFF;
  }
  // Offsets 0x10 and 0x3C are the standard places of the first base address and the interrupt
  // line; ToyFind reads them back from there.
  void AssignResources(uint32_t bar, uint8_t line) override {
    le::Put32(config_ + 0x10, bar);
    config_[0x3C] = line;
  }
  uint32_t Bar0Base() const override { return le::Get32(config_ + 0x10); }
  uint32_t Bar0Length() const override { return 0x1000; }
  uint32_t ReadRegister(uint32_t offset) override {
    std::lock_guard<std::mutex> hold(lock_);
    return offset == kStatus ? status_ : 0;
  }
  void WriteRegister(uint32_t offset, uint32_t value) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (offset == kCommand) {
      // A command counts as overlapping while another is queued or being worked on. The queue
      // alone wouldn't show the latter, as Run takes a command out before it starts on it.
      if (!commands_.empty() || outstanding_) overlapped = true;
      commands_.push_back(value);
      outstanding_ = true;
      wake_.notify_all();
      seen_.notify_all();
    } else if (offset == kAck) {
      // Clears the status as well, so the miniport must read it first. Run is woken because it
      // starts no new command while the line is up.
      status_ = 0;
      line_ = false;
      wake_.notify_all();
    }
  }
  bool InterruptAsserted() const override { return line_.load(); }
  // The handler has its own lock, which Run holds during the call. Replacing the handler therefore
  // waits for a running call to end.
  void ConnectInterrupt(std::function<void()> f) override {
    std::lock_guard<std::mutex> hold(handlerLock_);
    handler_ = std::move(f);
  }
  // While held, the device still accepts commands but doesn't start them, which keeps a request
  // parked for as long as a test needs.
  void Hold(bool h) {
    std::lock_guard<std::mutex> hold(lock_);
    hold_ = h;
    wake_.notify_all();
  }
  // True once a command is waiting, false after the given time. It is dependable together with
  // Hold(true); otherwise Run may have taken the command out before this looks.
  bool WaitCommand(int ms) {
    std::unique_lock<std::mutex> hold(lock_);
    return seen_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return !commands_.empty(); });
  }
  std::atomic<bool> overlapped{false};

private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      seen_.notify_all();
      wake_.wait(hold, [&] { return stop_ || (!hold_ && !commands_.empty() && !line_); });
      if (stop_) return;
      uint32_t address = commands_.front();
      commands_.pop_front();
      uint8_t block[kCommandBlockSize];
      // The tag for a block that can't be read. It includes the bit 0x4000, so the miniport
      // reports that case as an error too.
      uint32_t tag = 0xFFFF;
      if (dma_.Read(address, block, sizeof block)) {
        tag = le::Get32(block + 4);
        // Capped at the number of pairs the block has room for, whatever count it states.
        uint32_t pieces = std::min<uint32_t>(le::Get32(block + 8), 4);
        for (uint32_t i = 0; i < pieces; ++i) {
          uint32_t p = le::Get32(block + 12 + 8 * i), n = le::Get32(block + 16 + 8 * i);
          std::vector<uint8_t> data(n);
          // The tag comes from one command byte, so bit 0x4000 is free to report a bus error.
          if (!dma_.Read(p, data.data(), n)) tag |= 0x4000;
          for (auto& b : data) b = static_cast<uint8_t>(b + id_);
          if (!dma_.Write(p, data.data(), n)) tag |= 0x4000;
        }
      }
      // The top bit marks a finished command, so even tag 0 gives a status that isn't zero. The
      // status is stored before the line goes up, so that whoever sees the line finds it ready.
      status_ = 0x80000000u | tag;
      outstanding_ = false;
      line_ = true;
      // The interrupt path reads and writes registers, and those methods take this same lock;
      // calling the handler with it held could deadlock.
      hold.unlock();
      {
        std::lock_guard<std::mutex> h(handlerLock_);
        if (handler_) handler_();
      }
      hold.lock();
    }
  }
  scsiport::DmaSpace& dma_;
  uint8_t id_;
  uint8_t config_[256] = {};
  std::mutex lock_;
  std::condition_variable wake_, seen_;
  std::deque<uint32_t> commands_;
  bool outstanding_ = false;
  uint32_t status_ = 0;
  bool hold_ = false;
  bool stop_ = false;
  std::atomic<bool> line_{false};
  std::mutex handlerLock_;
  std::function<void()> handler_;
  // Declared last, so the locks, queue and flags that Run uses exist before the constructor starts
  // the thread.
  std::thread thread_;
};

// ---- The toy miniport ----
struct ToyContext {
  // The search position outlives a call of ToyFind, which reports one adapter at a time and goes
  // on from here at the next call.
  ULONG nextSlot = 0;
  // Starts as a number no bus has, so the first call of ToyFind begins at slot 0.
  ULONG bus = 0xFFFFFFFF;
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int> starts{0};
  ULONG emptySlotAnswer = 0;
  UCHAR emptySlotVendor[2] = {};
};
ToyContext* g_toy = nullptr;  // the miniport's own global, as a driver has

// State of one adapter. The register pointer counts in 32-bit units, hence the offsets divided by
// 4, and current is the request waiting for its interrupt.
struct ToyExtension {
  PULONG registers;
  UCHAR* command;
  PSCSI_REQUEST_BLOCK current;
};

// Counts the threads inside the miniport for the length of a scope; the four callbacks ToyEntry
// registers each hold one. The highest count is raised by compare-and-exchange, which reloads the
// value on failure, so a larger one set by another thread isn't overwritten.
struct Inside {
  Inside() {
    int now = ++g_toy->inside;
    int seen = g_toy->maxInside.load();
    while (now > seen && !g_toy->maxInside.compare_exchange_weak(seen, now)) {
    }
  }
  ~Inside() { --g_toy->inside; }
};

// Reports the next matching device, or not found once the slots of the bus are used up. A found
// adapter sets the again flag to ask for another call, and a changed bus number restarts the scan
// at slot 0.
ULONG ToyFind(PVOID ext, PVOID context, PVOID, PCHAR, PPORT_CONFIGURATION_INFORMATION config, PBOOLEAN again) {
  Inside in;
  auto* c = static_cast<ToyContext*>(context);
  auto* x = static_cast<ToyExtension*>(ext);
  if (config->SystemIoBusNumber != c->bus) {
    c->bus = config->SystemIoBusNumber;
    c->nextSlot = 0;
  }
  for (; c->nextSlot < 32; ++c->nextSlot) {
    UCHAR pci[256] = {};
    ULONG n = ScsiPortGetBusData(ext, PCIConfiguration, c->bus, c->nextSlot, pci, 256);
    if (n == 2 && c->emptySlotAnswer == 0) {
      c->emptySlotAnswer = n;
      std::memcpy(c->emptySlotVendor, pci, 2);
    }
    if (n < 256 || le::Get16(pci) != kToyVendor || le::Get16(pci + 2) != kToyDevice) continue;
    // The low four bits of a memory base address register are flags and not part of the address.
    uint32_t bar = le::Get32(pci + 0x10) & ~0xFu;
    x->registers = static_cast<PULONG>(ScsiPortGetDeviceBase(ext, PCIBus, c->bus, ScsiPortConvertUlongToPhysicalAddress(bar),
                                                             0x1000, FALSE));
    if (x->registers == nullptr) return SP_RETURN_ERROR;
    config->BusInterruptLevel = pci[0x3C];
    config->InterruptMode = LevelSensitive;
    (*config->AccessRanges)[0].RangeStart = ScsiPortConvertUlongToPhysicalAddress(bar);
    (*config->AccessRanges)[0].RangeLength = 0x1000;
    (*config->AccessRanges)[0].RangeInMemory = TRUE;
    // The device reads the command block by physical address, so it lives in memory that stays
    // mapped for as long as the adapter does.
    x->command = static_cast<UCHAR*>(ScsiPortGetUncachedExtension(ext, config, kCommandBlockSize));
    if (x->command == nullptr) return SP_RETURN_ERROR;
    // Without this step the next call would report the same device again.
    ++c->nextSlot;
    *again = TRUE;
    return SP_RETURN_FOUND;
  }
  *again = FALSE;
  return SP_RETURN_NOT_FOUND;
}

BOOLEAN ToyInitialize(PVOID) {
  Inside in;
  return TRUE;
}

// The status must be in the request before RequestComplete hands it back, and the request isn't
// touched afterwards. NextRequest then lets the port send another.
void Finish(PVOID ext, PSCSI_REQUEST_BLOCK srb, UCHAR status) {
  srb->SrbStatus = status;
  ScsiPortNotification(RequestComplete, ext, srb);
  ScsiPortNotification(NextRequest, ext);
}

// Control requests are answered on the spot. Others become a command block for the device and
// finish in ToyInterrupt. Refusals also go through Finish, so the function returns TRUE in each
// case.
BOOLEAN ToyStartIo(PVOID ext, PSCSI_REQUEST_BLOCK srb) {
  Inside in;
  ++g_toy->starts;
  auto* x = static_cast<ToyExtension*>(ext);
  if (srb->Function == SRB_FUNCTION_IO_CONTROL) {
    auto* p = static_cast<UCHAR*>(srb->DataBuffer);
    if (srb->DataTransferLength < 40 || p[29] != 0xAA) {
      p[29] = 0x55;  // scribbles on a refused packet: the caller must not see it
      Finish(ext, srb, SRB_STATUS_INVALID_REQUEST);
      return TRUE;
    }
    p[29] = 0;
    std::memcpy(p + 36, "toy!", 4);
    Finish(ext, srb, SRB_STATUS_SUCCESS);
    return TRUE;
  }
  // One command block with the data's physical pieces; the request stays parked (no
  // NextRequest) until its interrupt.
  le::Put32(x->command, 1);
  le::Put32(x->command + 4, srb->Cdb[0]);
  uint32_t pieces = 0, done = 0;
  while (done < srb->DataTransferLength) {
    ULONG length = 0;
    SCSI_PHYSICAL_ADDRESS p =
        ScsiPortGetPhysicalAddress(ext, srb, static_cast<UCHAR*>(srb->DataBuffer) + done, &length);
    // Fails if a byte has no physical address or a fifth piece would be needed. The check comes
    // before the writes below, so the block's four pairs aren't overrun.
    if (length == 0 || pieces == 4) {
      Finish(ext, srb, SRB_STATUS_ERROR);
      return TRUE;
    }
    // The contiguous run may reach past the data, so it is cut to what is left.
    length = std::min<ULONG>(length, srb->DataTransferLength - done);
    le::Put32(x->command + 12 + 8 * pieces, p.u.LowPart);
    le::Put32(x->command + 16 + 8 * pieces, length);
    ++pieces;
    done += length;
  }
  le::Put32(x->command + 8, pieces);
  ULONG length = 0;
  SCSI_PHYSICAL_ADDRESS cmd = ScsiPortGetPhysicalAddress(ext, nullptr, x->command, &length);
  // Stored before the register write, because the device works on its own thread and may interrupt
  // straight after it.
  x->current = srb;
  ScsiPortWriteRegisterUlong(x->registers + kCommand / 4, cmd.u.LowPart);
  return TRUE;
}

BOOLEAN ToyInterrupt(PVOID ext) {
  Inside in;
  auto* x = static_cast<ToyExtension*>(ext);
  ULONG status = ScsiPortReadRegisterUlong(x->registers + kStatus / 4);
  // Not this device's interrupt: FALSE leaves it to others.
  if ((status & 0x80000000u) == 0) return FALSE;
  ScsiPortWriteRegisterUlong(x->registers + kAck / 4, 1);
  if (x->current != nullptr) {
    PSCSI_REQUEST_BLOCK srb = x->current;
    // Cleared before Finish, whose NextRequest may bring in a new request that sets this field
    // again.
    x->current = nullptr;
    srb->ScsiStatus = 0;
    Finish(ext, srb, (status & 0x4000) ? SRB_STATUS_ERROR : SRB_STATUS_SUCCESS);
  }
  return TRUE;
}

// Zeroes the whole description, then fills in the callbacks and sizes. The context passed last
// comes back as ToyFind's second argument, so g_toy must be set before the port attaches.
ULONG ToyEntry(PVOID driver, PVOID path) {
  HW_INITIALIZATION_DATA d{};
  d.HwInitializationDataSize = sizeof d;
  d.AdapterInterfaceType = PCIBus;
  d.HwInitialize = ToyInitialize;
  d.HwStartIo = ToyStartIo;
  d.HwInterrupt = ToyInterrupt;
  d.HwFindAdapter = ToyFind;
  d.DeviceExtensionSize = sizeof(ToyExtension);
  d.SrbExtensionSize = 64;
  d.NumberOfAccessRanges = 1;
  return ScsiPortInitialize(driver, path, &d, g_toy);
}

class PortTest : public ::testing::Test {
protected:
  void SetUp() override { g_toy = &context_; }
  // The port goes first because it calls into the devices, then the devices with their threads.
  // The global is cleared last, since the miniport's callbacks use it.
  void TearDown() override {
    port_.reset();
    devices_.clear();
    g_toy = nullptr;
  }
  // The returned reference stays valid when more devices are plugged in, as the vector holds
  // pointers.
  ToyDevice& Plug(uint32_t bus, uint32_t slot, uint8_t id) {
    devices_.push_back(std::make_unique<ToyDevice>(system_.Dma(), id));
    EXPECT_TRUE(system_.Plug(bus, slot, static_cast<uint8_t>(10 + slot), devices_.back().get()));
    return *devices_.back();
  }
  // Plug the devices first: attaching runs the miniport's search, which finds what is there at
  // that moment.
  void Start(scsiport::PortOptions options = {}) {
    port_ = std::make_unique<scsiport::Port>(system_, options);
    ASSERT_EQ(port_->Attach(ToyEntry), STATUS_SUCCESS);
  }
  // Runs one request and waits for its result. Both direction flags are set because the device
  // reads the data and writes it back changed in place.
  scsiport::ScsiResult Add(size_t adapter, std::vector<UCHAR> data, UCHAR tag = 0) {
    scsiport::ScsiRequest r;
    r.cdb = {tag, 0, 0, 0, 0, 0};
    r.srbFlags = SRB_FLAGS_DATA_IN | SRB_FLAGS_DATA_OUT;
    r.data = std::move(data);
    return port_->Execute(adapter, r);
  }

  ToyContext context_;
  scsiport::PciSystem system_{2};
  std::vector<std::unique_ptr<ToyDevice>> devices_;
  std::unique_ptr<scsiport::Port> port_;
};

TEST_F(PortTest, FindsAdaptersInSlotOrderOnEveryBusAndNamesTheirDevices) {
  Plug(0, 6, 3);
  Plug(0, 2, 1);
  Plug(1, 0, 7);
  Start();
  ASSERT_EQ(port_->AdapterCount(), 3u);
  const uint8_t ids[] = {1, 3, 7};  // bus 0 slot 2, bus 0 slot 6, bus 1 slot 0
  for (size_t a = 0; a < 3; ++a) {
    EXPECT_EQ(port_->DeviceName(a), "\\\\.\\scsi" + std::to_string(a) + ":");
    // Ten bytes of 100 come back as 101, 103 and 107, so the sums show which device each adapter
    // number reached.
    scsiport::ScsiResult r = Add(a, std::vector<UCHAR>(10, 100));
    EXPECT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(r.data, std::vector<UCHAR>(10, static_cast<UCHAR>(100 + ids[a])));
  }
  EXPECT_EQ(context_.emptySlotAnswer, 2u) << "an empty slot answers 2 bytes";
  EXPECT_EQ(context_.emptySlotVendor[0], 0xFF);
  EXPECT_EQ(context_.emptySlotVendor[1], 0xFF);
  // Three adapters have the numbers 0 to 2, so 3 names none.
  EXPECT_EQ(Add(3, {1}).srbStatus, SRB_STATUS_NO_HBA);
}

TEST_F(PortTest, RequestsFromManyThreadsReachTheMiniportOneAtATime) {
  ToyDevice& device = Plug(0, 1, 5);
  Start();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Sizes up to 9000 bytes: the port hands them over scattered in up to 4 pages.
        std::vector<UCHAR> data(1 + (t * 977 + i * 331) % 9000, static_cast<UCHAR>(i));
        scsiport::ScsiResult r = Add(0, data);
        std::vector<UCHAR> expected(data.size(), static_cast<UCHAR>(i + 5));
        // Threads only count mismatches; the test judges the total once they have joined.
        if (r.srbStatus != SRB_STATUS_SUCCESS || r.data != expected) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(context_.maxInside.load(), 1) << "the miniport ran twice at once";
  EXPECT_FALSE(device.overlapped) << "a parked miniport was handed a second request";
  EXPECT_EQ(system_.Dma().LiveMappings(), 1u) << "only the uncached extension stays mapped";
}

TEST_F(PortTest, ParkedRequestHoldsBackTheNextUntilTheMiniportAsks) {
  ToyDevice& device = Plug(0, 1, 1);
  Start();
  device.Hold(true);
  std::thread first([&] { EXPECT_EQ(Add(0, {1}).srbStatus, SRB_STATUS_SUCCESS); });
  // Makes sure the first request has reached the device before the second thread starts, so their
  // order is fixed.
  ASSERT_TRUE(device.WaitCommand(5000));
  std::thread second([&] { EXPECT_EQ(Add(0, {2}).data, std::vector<UCHAR>{3}); });
  // Waits for the second request to show up in the port's queue, with a bound so that a failure
  // ends the test and doesn't hang it.
  for (int i = 0; i < 5000000 && port_->QueuedRequests(0) == 0; ++i) std::this_thread::yield();
  EXPECT_EQ(port_->QueuedRequests(0), 1u);
  EXPECT_EQ(context_.starts.load(), 1) << "the second request waits in the port";
  // The first request now finishes and its NextRequest releases the second, which returns 2 + 1 =
  // 3.
  device.Hold(false);
  first.join();
  second.join();
  EXPECT_EQ(context_.starts.load(), 2);
  EXPECT_FALSE(device.overlapped);
}

TEST_F(PortTest, MiniportIoctlComesBackOrFailsWithTheBufferUntouched) {
  Plug(0, 3, 1);
  Start();
  HANDLE h = CreateFileA("\\\\.\\scsi0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A 28-byte header and 16 bytes of data make 44. The length field is at offset 24, and the
  // marker at 29 is the second data byte, which ToyStartIo checks.
  auto packet = [](UCHAR marker, ULONG length) {
    std::vector<UCHAR> p(44, 0x11);
    le::Put32(p.data(), 28);
    le::Put32(p.data() + 12, 864000);
    le::Put32(p.data() + 24, length);
    p[29] = marker;
    return p;
  };
  DWORD returned = 0;
  std::vector<UCHAR> good = packet(0xAA, 16);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_SCSI_MINIPORT, good.data(), 44, good.data(), 44, &returned, nullptr));
  EXPECT_EQ(returned, 44u);
  EXPECT_EQ(good[29], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(good.data() + 36), 4), "toy!");

  struct Case {
    const char* what;
    std::vector<UCHAR> p;
    DWORD code;
    DWORD error;
  };
  // In the second row 28 + 17 = 45 is one more than the buffer holds. In the first, the miniport
  // writes 0x55 over the marker, and the caller must still find 0x00.
  const Case cases[] = {
      {"refused by the miniport", packet(0x00, 16), IOCTL_SCSI_MINIPORT, ERROR_IO_DEVICE},
      {"length past the buffer", packet(0xAA, 17), IOCTL_SCSI_MINIPORT, ERROR_INVALID_PARAMETER},
      {"another control code", packet(0xAA, 16), 0x4D004, ERROR_INVALID_FUNCTION},
  };
  for (const Case& c : cases) {
    // A fresh copy serves as both input and output buffer, so any change shows against the
    // original.
    std::vector<UCHAR> p = c.p;
    EXPECT_FALSE(DeviceIoControl(h, c.code, p.data(), 44, p.data(), 44, &returned, nullptr)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_EQ(p, c.p) << c.what << ": the buffer changed";
  }
  // Twenty bytes can't hold the 28-byte header.
  std::vector<UCHAR> shortHeader(20, 0);
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_SCSI_MINIPORT, shortHeader.data(), 20, shortHeader.data(), 20, &returned, nullptr));
  CloseHandle(h);
  port_->Shutdown();
  EXPECT_EQ(CreateFileA("\\\\.\\scsi0:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE)
      << "the device goes with the port";
}

TEST_F(PortTest, RequestThatNeverCompletesTimesOutAndShutdownIsClean) {
  ToyDevice& device = Plug(0, 1, 1);
  scsiport::PortOptions options;
  options.maximumRequestWaitMs = 100;
  Start(options);
  device.Hold(true);
  EXPECT_EQ(Add(0, {1, 2, 3}).srbStatus, SRB_STATUS_TIMEOUT);
  // The first request timed out without a NextRequest from the miniport, so this one doesn't reach
  // it and leaves the queue when its own time is up.
  EXPECT_EQ(Add(0, {4}).srbStatus, SRB_STATUS_TIMEOUT) << "queued behind the parked one, then taken back";
  EXPECT_EQ(port_->QueuedRequests(0), 0u);
  port_->Shutdown();
  // Shutdown also releases the uncached extension, which stays mapped while the port runs.
  EXPECT_EQ(system_.Dma().LiveMappings(), 0u);
  EXPECT_EQ(Add(0, {1}).srbStatus, SRB_STATUS_NO_HBA);
  device.Hold(false);  // the device finishes into memory that is no longer mapped: a bus error
}

}  // namespace
