/*
 * Flattens a tree of screen records into little-endian bytes. EncodeScreenRecord starts a
 * RecordEncoder at the top record; Object chooses the fields by class and recurses through child
 * lists and inner windows. Fields follow one another without tags or padding, so the order of the
 * calls is the format itself. The first failure stops the walk, and its text is handed out through
 * Why.
 */
#include "tools/screen_record_writer.h"

#include <algorithm>

#include "platform/base/byte_order.h"
#include "shell/screen_file/screen_format.h"

namespace sf = screen_format;

namespace {

// Appends straight to the caller's vector, so bytes written before a failure stay there and the
// caller must discard them.
class RecordEncoder {
 public:
  explicit RecordEncoder(std::vector<uint8_t>& out) : out_(out) {}

  // Writes the record without its class id. Children puts the id in front of a child, while an
  // inner record has a class fixed by its owner and needs none.
  bool Object(const ScreenObjectRecord& rec, bool topLevel) {
    using C = ScreenClass;
    // Tested at every depth, since nested records come through here with topLevel false.
    if (rec.hasDisplayMetrics && (!topLevel || !ScreenClassIsWindow(rec.classId)))
      return Fail(rec, "display metrics below the top level");
    switch (rec.classId) {
      case C::UIW_BORDER:
      case C::UIW_MAXIMIZE_BUTTON:
      case C::UIW_MINIMIZE_BUTTON:
        // These classes have no fields: their record is zero bytes long, and in a child list the
        // class id alone stands for them.
        return true;
      case C::UIW_BUTTON:
        return Button(rec);
      case C::UIW_DATE:
      case C::UIW_BIGNUM:
        if (!StringRecord(rec)) return false;
        U16(rec.subFlags);
        return Str(rec, rec.range);
      case C::UIW_ICON:
        if (!Common(rec)) return false;
        U16(rec.classFlags);
        return Str(rec, rec.text) && Str(rec, rec.imageName);
      case C::UIW_PROMPT:
        return Common(rec) && Str(rec, rec.text);
      case C::UIW_STRING:
        return StringRecord(rec);
      case C::UIW_TEXT:
        // The children come between the text and the window flags, so the flags can't be written
        // together with the other fixed fields.
        if (!Common(rec) || !MaxLengthText(rec) || !Children(rec)) return false;
        U16(rec.windowFlags);
        return true;
      case C::UIW_TITLE:
        return Str(rec, rec.text);
      case C::UIW_POP_UP_ITEM:
        if (!Button(rec)) return false;
        U16(rec.subFlags);
        return Inner(rec, C::UIW_POP_UP_MENU);
      case C::UIW_PULL_DOWN_ITEM:
        return Button(rec) && Inner(rec, C::UIW_POP_UP_MENU);
      case C::UIW_GROUP:
        return Window(rec) && Str(rec, rec.text);
      case C::UIW_POP_UP_MENU:
      case C::UIW_PULL_DOWN_MENU:
      case C::UIW_WINDOW:
      case C::UIW_VT_LIST:
        return Window(rec);
      case C::UIW_SCROLL_BAR:
        if (!Common(rec)) return false;
        U16(rec.classFlags);
        for (int16_t v : rec.scroll) U16(static_cast<uint16_t>(v));
        return true;
      case C::UIW_SYSTEM_BUTTON:
        U16(rec.classFlags);
        // The flag word goes first and its bit tells whether a menu follows. A menu given against
        // the bit is refused, because leaving it out silently would lose data.
        if (rec.classFlags & SYSTEM_BUTTON_NO_MENU) {
          if (rec.Inner()) return Fail(rec, "system menu given with flag bit 0 set");
          return true;
        }
        return Inner(rec, C::UIW_POP_UP_MENU);
      case C::UIW_COMBO_BOX:
        return Common(rec) && Inner(rec, C::UIW_VT_LIST);
    }
    return Fail(rec, "unknown class");
  }

  const std::string& Why() const { return why_; }

 private:
  // Names the class and string id of the record at fault, which may lie deep in the tree.
  bool Fail(const ScreenObjectRecord& rec, const std::string& what) {
    why_ = std::string(ScreenClassName(rec.classId)) + " \"" + rec.common.stringId + "\": " + what;
    return false;
  }
  void U16(uint16_t v) {
    const size_t at = out_.size();
    out_.resize(at + 2);
    le::Put16(out_.data() + at, v);
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  // Checks the length before anything is appended. EncodeScreenString would cut an overlong string
  // without a word, so the limit has to be enforced here.
  bool Str(const ScreenObjectRecord& rec, const std::string& s, size_t maxChars = sf::STRING_COUNT_MASK) {
    if (s.size() > maxChars || s.size() > sf::STRING_COUNT_MASK)
      return Fail(rec, "string of " + std::to_string(s.size()) + " characters over its field of " +
                           std::to_string(std::min<size_t>(maxChars, sf::STRING_COUNT_MASK)));
    EncodeScreenString(s, out_);
    return true;
  }
  bool Common(const ScreenObjectRecord& rec) {
    const ScreenCommon& c = rec.common;
    U16(c.numberId);
    if (!Str(rec, c.stringId, sf::STRING_ID_MAX)) return false;
    U16(c.objectFlags);
    U16(c.statusFlags);
    for (int16_t v : {c.left, c.top, c.right, c.bottom, c.helpContext}) I16(v);
    U16(c.word1);
    U16(c.word2);
    return Str(rec, c.firstFunction) && Str(rec, c.userFunction);
  }
  bool Button(const ScreenObjectRecord& rec) {
    if (!Common(rec)) return false;
    U16(rec.classFlags);
    I16(rec.value);
    I16(rec.secondValue);
    return Str(rec, rec.text) && Str(rec, rec.imageName);
  }
  // The sign is tested before the cast, as -1 would turn into a huge limit. A maximum of 0 allows
  // just an empty text.
  bool MaxLengthText(const ScreenObjectRecord& rec) {
    if (rec.maxLength < 0) return Fail(rec, "negative maximum length");
    I16(rec.maxLength);
    return Str(rec, rec.text, static_cast<size_t>(rec.maxLength));
  }
  bool StringRecord(const ScreenObjectRecord& rec) {
    if (!Common(rec)) return false;
    U16(rec.classFlags);
    return MaxLengthText(rec);
  }
  // The count is a signed 16-bit field, hence the limit of 32767. After it come the class id and
  // record of each child in list order.
  bool Children(const ScreenObjectRecord& rec) {
    if (rec.children.size() > 0x7FFF) return Fail(rec, "more than 32767 children");
    I16(static_cast<int16_t>(rec.children.size()));
    for (const ScreenObjectRecord& child : rec.children) {
      I16(static_cast<int16_t>(child.classId));
      if (!Object(child, false)) return false;
    }
    return true;
  }
  bool Window(const ScreenObjectRecord& rec) {
    // Metrics stand in front of the common fields, and nothing in the bytes says whether they are
    // present.
    if (rec.hasDisplayMetrics)
      for (int32_t m : rec.displayMetrics) {
        const size_t at = out_.size();
        out_.resize(at + 4);
        le::Put32(out_.data() + at, static_cast<uint32_t>(m));
      }
    if (!Common(rec) || !Children(rec)) return false;
    U16(rec.windowFlags);
    return Str(rec, rec.compareFunction);
  }
  // An owner without an inner record gets a default one of the right class, so the inner record's
  // fields are present either way. The default has no children, which ends the recursion.
  bool Inner(const ScreenObjectRecord& rec, ScreenClass cls) {
    if (const ScreenObjectRecord* inner = rec.Inner()) {
      if (inner->classId != cls || rec.inner.size() != 1)
        return Fail(rec, std::string("inner record must be one ") + ScreenClassName(cls));
      return Object(*inner, false);
    }
    ScreenObjectRecord empty;
    empty.classId = cls;
    return Object(empty, false);
  }

  std::vector<uint8_t>& out_;
  std::string why_;
};

}  // namespace

// The count and the wide mark share the leading word. "abc" takes 2 + 3 = 5 bytes, or 2 + 6 = 8
// when wide; a string beyond the count mask is cut.
void EncodeScreenString(std::string_view s, std::vector<uint8_t>& out, bool wide) {
  const size_t count = std::min<size_t>(s.size(), sf::STRING_COUNT_MASK);
  const size_t at = out.size();
  out.resize(at + 2 + count * (wide ? 2 : 1));
  le::Put16(out.data() + at, static_cast<uint16_t>(count | (wide ? sf::STRING_WIDE : 0)));
  // Characters pass through uint8_t so that a wide 0xE9 becomes 0x00E9; a signed char would be
  // extended to 0xFFE9.
  for (size_t i = 0; i < count; ++i) {
    if (wide)
      le::Put16(out.data() + at + 2 + i * 2, static_cast<uint8_t>(s[i]));
    else
      out[at + 2 + i] = static_cast<uint8_t>(s[i]);
  }
}

bool EncodeScreenRecord(const ScreenObjectRecord& rec, std::vector<uint8_t>& out, std::string* why) {
  RecordEncoder encoder(out);
  const bool ok = encoder.Object(rec, true);
  if (!ok && why) *why = encoder.Why();
  return ok;
}

// Width and height come first, then one byte per pixel. The size is taken from the pixel vector
// and not compared with width * height, so the caller must keep the two in step.
std::vector<uint8_t> EncodeScreenBitmap(const ScreenBitmap& bitmap) {
  std::vector<uint8_t> out(SCREEN_BITMAP_HEADER_SIZE + bitmap.pixels.size());
  le::Put16(out.data(), static_cast<uint16_t>(bitmap.width));
  le::Put16(out.data() + 2, static_cast<uint16_t>(bitmap.height));
  std::copy(bitmap.pixels.begin(), bitmap.pixels.end(), out.begin() + SCREEN_BITMAP_HEADER_SIZE);
  return out;
}
