// The physical-drive window over the embedded machine: what it shows of a disk, a tape and an
// empty target, how Previous and Next step over the targets, a predicted failure and a failed
// disk after their re-reads, and a view-only session that sends no command that changes a
// device.
#include "tests/windows/properties/property_machine_fixture.h"
#include "protocol/opcodes.h"
#include "windows/properties/physical_drive_properties.h"
#include "windows/properties/property_texts.h"

namespace propertytest {
namespace {

struct Seen {
  std::string address, size, state, vendor, product, revision, predicted, picture;
};

Seen Look() {
  Seen s;
  s.address = Shown("ADDRESS");
  s.size = Shown("DRIVE_SIZE");
  s.state = Shown("DRIVE_STATE");
  s.vendor = Shown("VENDOR_ID");
  s.product = Shown("PRODUCT_ID");
  s.revision = Shown("REVISION_NO");
  s.predicted = Shown("PREDICT_FAIL");
  auto* picture = dynamic_cast<UIW_BUTTON*>(Front()->Find("DRIVE_TYPE"));
  s.picture = picture ? picture->bitmapName : "(none)";
  return s;
}

class PhysicalDriveWindowTest : public PropertyMachineTest {};

TEST_F(PhysicalDriveWindowTest, ADiskAsTheMachineReportsIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string size = std::to_string(Panel()->DisplayImage().devices[0].size >> 11) + " ";
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives(false));
  Seen first, predicted, failed;
  user.Then("the window", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [&] {
    first = Look();
    Control({"predict", "0", "0", "1"});
    Poll();
    Press("REFRESH_BUTTON");
  });
  user.Then("the predicted failure", [] { return Shown("PREDICT_FAIL") == "Failure Threshold Exceeded"; }, [&] {
    predicted = Look();
    Control({"fail", "0", "0"});
    // The member's failure reaches the display image by the adapter's notification and its re-read.
    Panel()->Reread(REREAD_NOTIFIED);
    Press("REFRESH_BUTTON");
  });
  user.Then("the failed disk", [] { return Shown("DRIVE_STATE") == "Failed"; }, [&] {
    failed = Look();
    Press("OK_BUTTON");
  });
  ShowPhysicalDriveProperties(Panel(), 0, 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(first.address, "Ch 1 : Id 0");
  // A 2 GB disk's usable size: 32 sectors off its end, rounded down to whole MB.
  EXPECT_EQ(size, "2047 ");
  EXPECT_EQ(first.size, "2047 ");
  EXPECT_EQ(first.state, "Online");
  EXPECT_EQ(first.vendor, "ARRAYSIM");
  EXPECT_EQ(first.product, "SIMDISK 2G      ");  // as the inquiry pads it
  EXPECT_EQ(first.revision, "1.00");
  EXPECT_EQ(first.predicted, "None");
  EXPECT_EQ(first.picture, "bigdrive");
  EXPECT_EQ(predicted.predicted, "Failure Threshold Exceeded");
  EXPECT_EQ(failed.state, "Failed");
  EXPECT_FALSE(windows->IsAttached(nullptr));
  EXPECT_EQ(Front(), main);
}

}  // namespace
}  // namespace propertytest

namespace propertytest {
namespace {

TEST(PhysicalDriveStepTest, PreviousAndNextVisitEveryTargetButTheAdaptersOwn) {
  struct Step {
    bool next;
    int channel, target, channels;
    bool taken;
    int toChannel, toTarget;
  };
  const Step steps[] = {
      {false, 0, 0, 3, false, 0, 0},  // the first target
      {false, 0, 1, 3, true, 0, 0},  {false, 0, 8, 3, true, 0, 6},  {false, 1, 0, 3, true, 0, 15},
      {true, 0, 6, 3, true, 0, 8},   {true, 0, 5, 3, true, 0, 6},   {true, 0, 15, 2, true, 1, 0},
      {true, 1, 15, 2, false, 1, 15},  // the last channel's last target
      {true, 2, 14, 3, true, 2, 15},
  };
  for (const Step& s : steps) {
    int channel = s.channel, target = s.target;
    const bool taken = s.next ? NextTarget(&channel, &target, s.channels) : PreviousTarget(&channel, &target);
    EXPECT_EQ(taken, s.taken) << s.channel << "," << s.target;
    EXPECT_EQ(channel, s.toChannel) << s.channel << "," << s.target;
    EXPECT_EQ(target, s.toTarget) << s.channel << "," << s.target;
  }
}

TEST_F(PhysicalDriveWindowTest, StepsOverTheTargetsAsTheWindowShowsThem) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<std::string> addresses;
  auto note = [&] { addresses.push_back(Shown("ADDRESS")); };
  user.Then("target 6", [] { return Shown("ADDRESS") == "Ch 1 : Id 6"; }, [&] { note(); Press("NEXT"); });
  user.Then("target 8", [] { return Shown("ADDRESS") == "Ch 1 : Id 8"; }, [&] { note(); Press("PREVIOUS"); });
  user.Then("back on 6", [&] { return Shown("ADDRESS") == "Ch 1 : Id 6" && addresses.size() == 2; }, [&] {
    note();
    Press("OK_BUTTON");
  });
  ShowPhysicalDriveProperties(Panel(), 0, 6);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(addresses, (std::vector<std::string>{"Ch 1 : Id 6", "Ch 1 : Id 8", "Ch 1 : Id 6"}));
  // The processor and the empty target are pictured as such, without a size or state.
}

TEST_F(PhysicalDriveWindowTest, TheLastTargetStaysAndTheAdaptersOwnOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string before, after, picture, size;
  user.Then("the last target", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [&] {
    before = Shown("ADDRESS");
    picture = dynamic_cast<UIW_BUTTON*>(Front()->Find("DRIVE_TYPE"))->bitmapName;
    size = Shown("DRIVE_SIZE");
    Press("NEXT");
  });
  user.Then("refilled", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [&] {
    after = Shown("ADDRESS");
    Press("OK_BUTTON");
  });
  ShowPhysicalDriveProperties(Panel(), 2, 15);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(before, "Ch 3 : Id 15");
  EXPECT_EQ(after, "Ch 3 : Id 15");
  EXPECT_EQ(picture, "empdrv");
  EXPECT_EQ(size, "");
  // Target 7 returns at once: no window is put in front.
  ShowPhysicalDriveProperties(Panel(), 0, 7);
  EXPECT_EQ(Front(), main);
}

TEST_F(PhysicalDriveWindowTest, ATapeIsNotReadAgain) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The tape goes away behind the views' back: a re-read would find the target empty.
  Control({"pull", "2", "2"});
  std::string picture, size, state, address;
  user.Then("the tape", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [&] {
    picture = dynamic_cast<UIW_BUTTON*>(Front()->Find("DRIVE_TYPE"))->bitmapName;
    size = Shown("DRIVE_SIZE");
    state = Shown("DRIVE_STATE");
    address = Shown("ADDRESS");
    Press("OK_BUTTON");
  });
  ShowPhysicalDriveProperties(Panel(), 2, 2);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(address, "Ch 3 : Id 2");
  EXPECT_EQ(picture, "bigtape");
  EXPECT_EQ(size, "");
  EXPECT_EQ(state, "");
  EXPECT_EQ(Panel()->DisplayImage().devices[DeviceIndex(2, 2)].kind, DEV_KIND_TAPE);
}

TEST_F(PhysicalDriveWindowTest, AViewOnlySessionSeesTheSameAndStartsNoDrive) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  ASSERT_EQ(Dispatcher().ViewOnlyMode, 1);
  sent.clear();
  std::string address, vendor, state, size;
  user.Then("the window", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [&] {
    address = Shown("ADDRESS");
    vendor = Shown("VENDOR_ID");
    state = Shown("DRIVE_STATE");
    size = Shown("DRIVE_SIZE");
    Press("REFRESH_BUTTON");
  });
  user.Then("refreshed", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [] { Press("OK_BUTTON"); });
  ShowPhysicalDriveProperties(Panel(), 0, 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(address, "Ch 1 : Id 0");
  EXPECT_EQ(vendor, "ARRAYSIM");
  EXPECT_EQ(state, "Ready");
  EXPECT_EQ(size, "2047 ");
  EXPECT_FALSE(WasSent(OP_START_DEVICE));
  EXPECT_FALSE(sent.empty()) << "the inquiry is still read";
}

}  // namespace
}  // namespace propertytest
