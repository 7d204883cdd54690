/*
 * Provides the display used when there is no screen: it inherits the do-nothing defaults for input
 * and drawing, and only remembers the last pointer shape or image name set.
 */
#include "platform/win32/display.h"

namespace win32 {
namespace {
// Shows nothing, but keeps which pointer it would show, for tests.
class HeadlessDisplay final : public Display {
public:
  bool IsHeadless() const override { return true; }
  void SetPointerShape(PointerShape shape) override {
    shape_ = shape;
    // Cleared so that ShownImage() does not report an earlier custom cursor.
    image_.clear();
  }
  void SetPointerImage(const CursorImage& image) override {
    shape_ = PointerShape::kCustom;
    image_ = image.name;
  }
  PointerShape ShownShape() const override { return shape_; }
  std::string ShownImage() const override { return image_; }

private:
  PointerShape shape_ = PointerShape::kArrow;
  std::string image_;
};
}  // namespace

std::unique_ptr<Display> CreateHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

}  // namespace win32
