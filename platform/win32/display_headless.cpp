#include "platform/win32/display.h"

namespace win32 {
namespace {
class HeadlessDisplay final : public Display {
public:
  bool IsHeadless() const override { return true; }
};
}  // namespace

std::unique_ptr<Display> CreateHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

}  // namespace win32
