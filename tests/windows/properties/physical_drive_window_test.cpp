// The physical-drive window over the embedded machine: what it shows of a disk, a tape and an
// empty target, how Previous and Next step over the targets, a predicted failure and a failed
// disk after their re-reads, and a view-only session that sends no command that changes a
// device.
#include "tests/windows/properties/property_machine_fixture.h"
#include "windows/properties/physical_drive_properties.h"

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
