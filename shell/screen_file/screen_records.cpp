// Grammar of the records (all little-endian; string = uint16 length word and characters):
//
//   C  = uint16 number id, string id (<= 32), uint16 object flags, uint16 status flags,
//        int16 left, top, right, bottom, int16 help context, uint16, uint16,
//        string first function, string user function
//   W  = [int32 x 4 display metrics, top level only] C, int16 child count,
//        { int16 class id, record } x count, uint16 window flags, string compare function
//   button = C, uint16 flags, int16 value, int16 second value, string text, string bitmap
//   string = C, uint16 flags, int16 max length n, string text (<= n)
//
//   UIW_BORDER, UIW_MAXIMIZE_BUTTON, UIW_MINIMIZE_BUTTON: nothing
//   UIW_BUTTON: button             UIW_PROMPT: C, string text      UIW_STRING: string
//   UIW_DATE / UIW_BIGNUM: string, uint16 date / number flags, string range
//   UIW_ICON: C, uint16 flags, string title, string icon name
//   UIW_TEXT: C, int16 max length n, string text (<= n), int16 count, children, uint16 window flags
//   UIW_TITLE: string caption      UIW_GROUP: W, string text
//   UIW_POP_UP_ITEM: button, uint16 item flags, W      UIW_PULL_DOWN_ITEM: button, W
//   UIW_POP_UP_MENU, UIW_PULL_DOWN_MENU, UIW_WINDOW, UIW_VT_LIST: W
//   UIW_SCROLL_BAR: C, uint16 flags, int16 x 3
//   UIW_SYSTEM_BUTTON: uint16 flags, W unless bit 0 of the flags is set
//   UIW_COMBO_BOX: C, W of its list
#include "shell/screen_file/screen_records.h"

#include <cstring>

#include "shell/screen_file/screen_format.h"

namespace {

// Turns the bytes of a screen object into a tree of ScreenObjectRecord, and answers questions
// about the screen classes from one table. ReadScreenWindow finds a window by name in an open
// ScreenFile and hands its bytes to ParseScreenWindow, which calls ParseScreenRecord. There a
// RecordParser walks the bytes once, front to back, recursing through Object for children and
// inner records. Records carry no length of their own, so each field must be read in file order
// and at its exact width, or everything after it shifts. The first failure ends the walk and its
// status travels back up.
struct ClassInfo {
  ScreenClass cls;
  const char* name;
};

// Serves the id check, the id-to-name and the name-to-id lookups. A row makes Children accept that
// id, so a new row needs its case in RecordParser::Object too: without one the record would
// consume no bytes and its fields would be taken for the next record.
constexpr ClassInfo CLASS_TABLE[] = {
    {ScreenClass::UIW_BORDER, "UIW_BORDER"},
    {ScreenClass::UIW_BUTTON, "UIW_BUTTON"},
    {ScreenClass::UIW_DATE, "UIW_DATE"},
    {ScreenClass::UIW_ICON, "UIW_ICON"},
    {ScreenClass::UIW_MAXIMIZE_BUTTON, "UIW_MAXIMIZE_BUTTON"},
    {ScreenClass::UIW_MINIMIZE_BUTTON, "UIW_MINIMIZE_BUTTON"},
    {ScreenClass::UIW_PROMPT, "UIW_PROMPT"},
    {ScreenClass::UIW_STRING, "UIW_STRING"},
    {ScreenClass::UIW_TEXT, "UIW_TEXT"},
    {ScreenClass::UIW_TITLE, "UIW_TITLE"},
    {ScreenClass::UIW_POP_UP_ITEM, "UIW_POP_UP_ITEM"},
    {ScreenClass::UIW_GROUP, "UIW_GROUP"},
    {ScreenClass::UIW_BIGNUM, "UIW_BIGNUM"},
    {ScreenClass::UIW_POP_UP_MENU, "UIW_POP_UP_MENU"},
    {ScreenClass::UIW_PULL_DOWN_ITEM, "UIW_PULL_DOWN_ITEM"},
    {ScreenClass::UIW_PULL_DOWN_MENU, "UIW_PULL_DOWN_MENU"},
    {ScreenClass::UIW_SCROLL_BAR, "UIW_SCROLL_BAR"},
    {ScreenClass::UIW_SYSTEM_BUTTON, "UIW_SYSTEM_BUTTON"},
    {ScreenClass::UIW_WINDOW, "UIW_WINDOW"},
    {ScreenClass::UIW_COMBO_BOX, "UIW_COMBO_BOX"},
    {ScreenClass::UIW_VT_LIST, "UIW_VT_LIST"},
};

// One parser serves one record tree: the cursor, the object count and the message are shared by
// all nesting levels. It keeps only a view of the bytes, so the caller's buffer must outlive it.
class RecordParser {
 public:
  explicit RecordParser(std::span<const uint8_t> bytes) : r_(bytes) {}

  // Reads one record of class cls at the cursor, which must stand just past any class id. Steps
  // are chained on s, so after a failure no later field is read and rec keeps what was filled in
  // before it. Only the window cases pass on topLevel; a group takes the plain W form even at the
  // top.
  ScreenStatus Object(ScreenClass cls, ScreenObjectRecord& rec, bool topLevel, int depth) {
    // The depth bound keeps nested records in a damaged file from exhausting the call stack. The
    // outermost record is depth 0, so a depth equal to MAX_SCREEN_NESTING is still read.
    if (depth > MAX_SCREEN_NESTING) return Fault(ScreenStatus::TOO_DEEP, rec, "nesting");
    // Counts over the whole tree, not per parent, and includes the outermost record and the inner
    // ones. Exactly MAX_SCREEN_OBJECTS records pass; the next one fails.
    if (++objects_ > MAX_SCREEN_OBJECTS) return Fault(ScreenStatus::TOO_MANY_OBJECTS, rec, "object count");
    rec.classId = cls;
    ScreenStatus s = ScreenStatus::OK;
    switch (cls) {
      case ScreenClass::UIW_BORDER:
      case ScreenClass::UIW_MAXIMIZE_BUTTON:
      case ScreenClass::UIW_MINIMIZE_BUTTON:
        break;
      case ScreenClass::UIW_BUTTON:
        s = Button(rec);
        break;
      case ScreenClass::UIW_DATE:
      case ScreenClass::UIW_BIGNUM:
        s = StringRecord(rec);
        // subFlags holds date flags or number flags depending on classId; the two classes have the
        // same layout.
        if (s == ScreenStatus::OK) s = U16(rec.subFlags, rec, "date/number flags");
        if (s == ScreenStatus::OK) s = Str(rec.range, rec, "range");
        break;
      case ScreenClass::UIW_ICON:
        s = Common(rec);
        if (s == ScreenStatus::OK) s = U16(rec.classFlags, rec, "icon flags");
        if (s == ScreenStatus::OK) s = Str(rec.text, rec, "title");
        if (s == ScreenStatus::OK) s = Str(rec.imageName, rec, "icon name");
        break;
      case ScreenClass::UIW_PROMPT:
        s = Common(rec);
        if (s == ScreenStatus::OK) s = Str(rec.text, rec, "text");
        break;
      case ScreenClass::UIW_STRING:
        s = StringRecord(rec);
        break;
      case ScreenClass::UIW_TEXT:
        s = Common(rec);
        if (s == ScreenStatus::OK) s = MaxLengthText(rec);
        // A text field has children and window flags like a window but no compare function after
        // them, so it cannot go through Window.
        if (s == ScreenStatus::OK) s = Children(rec, depth);
        if (s == ScreenStatus::OK) s = U16(rec.windowFlags, rec, "window flags");
        break;
      case ScreenClass::UIW_TITLE:
        s = Str(rec.text, rec, "caption");
        break;
      case ScreenClass::UIW_POP_UP_ITEM:
        s = Button(rec);
        if (s == ScreenStatus::OK) s = U16(rec.subFlags, rec, "item flags");
        // The file stores no class id before an inner record; the outer class implies it, and it
        // is supplied here.
        if (s == ScreenStatus::OK) s = Inner(rec, ScreenClass::UIW_POP_UP_MENU, depth);
        break;
      case ScreenClass::UIW_PULL_DOWN_ITEM:
        s = Button(rec);
        if (s == ScreenStatus::OK) s = Inner(rec, ScreenClass::UIW_POP_UP_MENU, depth);
        break;
      case ScreenClass::UIW_GROUP:
        s = Window(rec, false, depth);
        if (s == ScreenStatus::OK) s = Str(rec.text, rec, "text");
        break;
      case ScreenClass::UIW_POP_UP_MENU:
      case ScreenClass::UIW_PULL_DOWN_MENU:
      case ScreenClass::UIW_WINDOW:
      case ScreenClass::UIW_VT_LIST:
        s = Window(rec, topLevel, depth);
        break;
      case ScreenClass::UIW_SCROLL_BAR:
        s = Common(rec);
        if (s == ScreenStatus::OK) s = U16(rec.classFlags, rec, "scroll flags");
        // s is tested for each value, so a failed flags read or an earlier failed value leaves the
        // rest unread.
        for (int16_t& v : rec.scroll)
          if (s == ScreenStatus::OK) s = I16(v, rec, "scroll value");
        break;
      case ScreenClass::UIW_SYSTEM_BUTTON:
        s = U16(rec.classFlags, rec, "flags");
        // With the bit set the record ends after its flags word. Reading a menu anyway would
        // consume the bytes of the next sibling.
        if (s == ScreenStatus::OK && !(rec.classFlags & SYSTEM_BUTTON_NO_MENU))
          s = Inner(rec, ScreenClass::UIW_POP_UP_MENU, depth);
        break;
      case ScreenClass::UIW_COMBO_BOX:
        s = Common(rec);
        if (s == ScreenStatus::OK) s = Inner(rec, ScreenClass::UIW_VT_LIST, depth);
        break;
    }
    return s;
  }

  const std::string& Why() const { return why_; }

 private:
  // Builds the message for a failure and returns s, so callers can fail in one statement. A failed
  // read does not move the cursor, so the byte given is where the field starts; for a value that
  // was read and then rejected, it is the byte after it. The string id is added once it has been
  // read. A message already present is kept.
  ScreenStatus Fault(ScreenStatus s, const ScreenObjectRecord& rec, const char* field) {
    if (why_.empty()) {
      why_ = "byte " + std::to_string(r_.Position()) + ", " + field + " of " + ScreenClassName(rec.classId);
      if (!rec.common.stringId.empty()) why_ += " \"" + rec.common.stringId + "\"";
      why_ += std::string(": ") + ScreenStatusText(s);
    }
    return s;
  }
  ScreenStatus U16(uint16_t& v, const ScreenObjectRecord& rec, const char* field) {
    ScreenStatus s = r_.ReadU16(v);
    return s == ScreenStatus::OK ? s : Fault(s, rec, field);
  }
  ScreenStatus I16(int16_t& v, const ScreenObjectRecord& rec, const char* field) {
    ScreenStatus s = r_.ReadI16(v);
    return s == ScreenStatus::OK ? s : Fault(s, rec, field);
  }
  ScreenStatus Str(std::string& v, const ScreenObjectRecord& rec, const char* field,
                   size_t maxChars = ScreenByteReader::NO_LIMIT) {
    ScreenStatus s = r_.ReadString(v, maxChars);
    return s == ScreenStatus::OK ? s : Fault(s, rec, field);
  }

  // Reads the C part of the grammar. The string id comes early, so faults in the fields after it
  // can name the object.
  ScreenStatus Common(ScreenObjectRecord& rec) {
    ScreenCommon& c = rec.common;
    ScreenStatus s = U16(c.numberId, rec, "number id");
    if (s == ScreenStatus::OK) s = Str(c.stringId, rec, "string id", screen_format::STRING_ID_MAX);
    if (s == ScreenStatus::OK) s = U16(c.objectFlags, rec, "object flags");
    if (s == ScreenStatus::OK) s = U16(c.statusFlags, rec, "status flags");
    // The order of this list is the order in the file: five int16 values, ten bytes in all.
    for (int16_t* v : {&c.left, &c.top, &c.right, &c.bottom, &c.helpContext})
      if (s == ScreenStatus::OK) s = I16(*v, rec, "region");
    if (s == ScreenStatus::OK) s = U16(c.word1, rec, "common word");
    if (s == ScreenStatus::OK) s = U16(c.word2, rec, "common word");
    if (s == ScreenStatus::OK) s = Str(c.firstFunction, rec, "first function");
    if (s == ScreenStatus::OK) s = Str(c.userFunction, rec, "user function");
    return s;
  }

  ScreenStatus Button(ScreenObjectRecord& rec) {
    ScreenStatus s = Common(rec);
    if (s == ScreenStatus::OK) s = U16(rec.classFlags, rec, "button flags");
    if (s == ScreenStatus::OK) s = I16(rec.value, rec, "value");
    if (s == ScreenStatus::OK) s = I16(rec.secondValue, rec, "second value");
    if (s == ScreenStatus::OK) s = Str(rec.text, rec, "text");
    if (s == ScreenStatus::OK) s = Str(rec.imageName, rec, "bitmap name");
    return s;
  }

  // Reads a length limit and then a text held to it. With a limit of 5, "HELLO" passes and a sixth
  // character gives STRING_TOO_LONG; a limit of 0 admits only the empty string.
  ScreenStatus MaxLengthText(ScreenObjectRecord& rec) {
    ScreenStatus s = I16(rec.maxLength, rec, "maximum length");
    // Must come before the cast to size_t: -1 would become SIZE_MAX, which is NO_LIMIT, and the
    // text would go unchecked.
    if (s == ScreenStatus::OK && rec.maxLength < 0) return Fault(ScreenStatus::BAD_COUNT, rec, "maximum length");
    if (s == ScreenStatus::OK) s = Str(rec.text, rec, "text", static_cast<size_t>(rec.maxLength));
    return s;
  }

  ScreenStatus StringRecord(ScreenObjectRecord& rec) {
    ScreenStatus s = Common(rec);
    if (s == ScreenStatus::OK) s = U16(rec.classFlags, rec, "string flags");
    if (s == ScreenStatus::OK) s = MaxLengthText(rec);
    return s;
  }

  // Reads a count and then that many pairs of class id and record, each one level deeper than rec.
  // Zero children is valid.
  ScreenStatus Children(ScreenObjectRecord& rec, int depth) {
    int16_t count = 0;
    ScreenStatus s = I16(count, rec, "child count");
    if (s != ScreenStatus::OK) return s;
    // Every child takes at least its class id. The count is not reserved ahead: records
    // nested inside one another may each claim the most, and only the children actually read
    // (bounded by the object and by MAX_SCREEN_OBJECTS) take memory.
    if (count < 0 || static_cast<size_t>(count) * 2 > r_.Remaining())
      return Fault(ScreenStatus::BAD_COUNT, rec, "child count");
    for (int16_t i = 0; i < count; ++i) {
      int16_t id = 0;
      // The id is checked before the cast to ScreenClass, because the layout of an unknown class,
      // and so the start of the next child, cannot be known.
      if ((s = I16(id, rec, "class id")) != ScreenStatus::OK) return s;
      if (!IsScreenClass(id)) {
        const std::string field = "child class id " + std::to_string(id);
        return Fault(ScreenStatus::UNKNOWN_CLASS, rec, field.c_str());
      }
      // The child is parsed in place. The nested call adds only to the child's own lists, so the
      // reference from back() holds until the next child is added here.
      rec.children.emplace_back();
      if ((s = Object(static_cast<ScreenClass>(id), rec.children.back(), false, depth + 1)) != ScreenStatus::OK)
        return s;
    }
    return ScreenStatus::OK;
  }

  // Reads the W part of the grammar. The flags and compare function follow the children, so they
  // are found only if every child consumed exactly its own bytes.
  ScreenStatus Window(ScreenObjectRecord& rec, bool topLevel, int depth) {
    ScreenStatus s = ScreenStatus::OK;
    // Tells users of the record whether displayMetrics came from the file; a nested window has
    // none.
    rec.hasDisplayMetrics = topLevel;
    if (topLevel)
      for (int32_t& m : rec.displayMetrics)
        if (s == ScreenStatus::OK && (s = r_.ReadI32(m)) != ScreenStatus::OK) return Fault(s, rec, "display metrics");
    if (s == ScreenStatus::OK) s = Common(rec);
    if (s == ScreenStatus::OK) s = Children(rec, depth);
    if (s == ScreenStatus::OK) s = U16(rec.windowFlags, rec, "window flags");
    if (s == ScreenStatus::OK) s = Str(rec.compareFunction, rec, "compare function");
    return s;
  }

  // Parses the single record embedded in rec. It costs a nesting level and an object like a child
  // does: a pull-down item at depth 2 has its menu at depth 3 and that menu's items at depth 4.
  ScreenStatus Inner(ScreenObjectRecord& rec, ScreenClass cls, int depth) {
    rec.inner.emplace_back();
    return Object(cls, rec.inner.back(), false, depth + 1);
  }

  ScreenByteReader r_;
  size_t objects_ = 0;
  // Empty as long as nothing has failed.
  std::string why_;
};

// The window record by kit name; may throw on a failed allocation (its caller catches).
ScreenStatus ReadNamedWindow(const ScreenFile& file, std::string_view screenName, ScreenObjectRecord& out,
                             std::string* why) {
  // The file part of the name is not used here; the caller has already chosen the open file.
  const ScreenName name = SplitScreenName(screenName);
  ScreenInode dir;
  // Starting from a failure sends a name without a directory, such as "FILE~MAIN", straight to the
  // window directory below.
  ScreenStatus s = ScreenStatus::NOT_FOUND;
  if (!name.directory.empty()) s = file.ResolveDirectory(name.directory, dir);
  // Any failure to resolve the named directory, not just NOT_FOUND, falls back to the window
  // directory. An object missing from a directory that did resolve is not looked for again.
  if (s != ScreenStatus::OK) s = file.ResolveDirectory(screen_format::WINDOW_DIRECTORY, dir);
  ScreenDirEntry entry;
  ScreenInode inode;
  std::vector<uint8_t> bytes;
  if (s == ScreenStatus::OK) s = file.FindEntry(dir, name.object, entry, inode);
  if (s == ScreenStatus::OK) s = file.ReadObject(inode, bytes);
  if (s != ScreenStatus::OK) {
    if (why) *why = "\"" + std::string(screenName) + "\": " + file.LastError();
    return s;
  }
  s = ParseScreenWindow(bytes, out, why);
  // The parser's message gives a byte and a field but not the screen, so the name is put in front.
  if (s != ScreenStatus::OK && why) *why = "\"" + std::string(screenName) + "\": " + *why;
  return s;
}

}  // namespace

bool IsScreenClass(int16_t id) {
  for (const ClassInfo& c : CLASS_TABLE)
    if (static_cast<int16_t>(c.cls) == id) return true;
  return false;
}

const char* ScreenClassName(ScreenClass cls) {
  for (const ClassInfo& c : CLASS_TABLE)
    if (c.cls == cls) return c.name;
  return "unknown class";
}

// Exact, case-sensitive match. out is left untouched when the name is unknown.
bool ScreenClassFromName(std::string_view name, ScreenClass& out) {
  for (const ClassInfo& c : CLASS_TABLE) {
    if (name == c.name) {
      out = c.cls;
      return true;
    }
  }
  return false;
}

// False for the classes whose records do not begin with C; their common part stays at its
// defaults. A class added to the parser without C belongs in this list, since the default is true.
bool ScreenClassHasCommon(ScreenClass cls) {
  switch (cls) {
    case ScreenClass::UIW_BORDER:
    case ScreenClass::UIW_MAXIMIZE_BUTTON:
    case ScreenClass::UIW_MINIMIZE_BUTTON:
    case ScreenClass::UIW_TITLE:
    case ScreenClass::UIW_SYSTEM_BUTTON:
      return false;
    default:
      return true;
  }
}

// True for the classes Object reads through Window. UIW_TEXT is not among them, although it has
// children and window flags.
bool ScreenClassIsWindow(ScreenClass cls) {
  switch (cls) {
    case ScreenClass::UIW_WINDOW:
    case ScreenClass::UIW_VT_LIST:
    case ScreenClass::UIW_POP_UP_MENU:
    case ScreenClass::UIW_PULL_DOWN_MENU:
    case ScreenClass::UIW_GROUP:
      return true;
    default:
      return false;
  }
}

// True means the class can hold an inner record, not that it does: a system button with
// SYSTEM_BUTTON_NO_MENU set leaves inner empty.
bool ScreenClassHasInner(ScreenClass cls) {
  return cls == ScreenClass::UIW_POP_UP_ITEM || cls == ScreenClass::UIW_PULL_DOWN_ITEM ||
         cls == ScreenClass::UIW_SYSTEM_BUTTON || cls == ScreenClass::UIW_COMBO_BOX;
}

// Parses one record from the start of object; bytes after its end are not looked at. When the data
// is at fault, out keeps the part read so far, so the status must be checked before out is used.
ScreenStatus ParseScreenRecord(std::span<const uint8_t> object, ScreenClass cls, bool topLevel,
                               ScreenObjectRecord& out, std::string* why) {
  out = ScreenObjectRecord{};
  if (why) why->clear();
  // Copying the message allocates as well, so it is done inside the guard.
  ScreenStatus s = ReadWithoutThrowing([&] {
    RecordParser parser(object);
    ScreenStatus parsed = parser.Object(cls, out, topLevel, 0);
    if (why) *why = parser.Why();
    return parsed;
  });
  if (s == ScreenStatus::NO_MEMORY) {
    out = ScreenObjectRecord{};
    // Setting this text may itself run out of memory, hence a second guard. Its result is dropped
    // because s already says NO_MEMORY.
    if (why) (void)ReadWithoutThrowing([&] {
      *why = ScreenStatusText(s);
      return s;
    });
  }
  return s;
}

ScreenStatus ParseScreenWindow(std::span<const uint8_t> object, ScreenObjectRecord& out, std::string* why) {
  return ParseScreenRecord(object, ScreenClass::UIW_WINDOW, true, out, why);
}

ScreenStatus ReadScreenWindow(const ScreenFile& file, std::string_view screenName, ScreenObjectRecord& out,
                              std::string* why) {
  // Cleared first because a failed lookup returns before the parser, which also clears it, is
  // reached.
  out = ScreenObjectRecord{};
  ScreenStatus s = ReadWithoutThrowing([&] { return ReadNamedWindow(file, screenName, out, why); });
  // Adding the screen name to a parse message can fail after out was partly filled, so out is
  // emptied here too.
  if (s == ScreenStatus::NO_MEMORY) out = ScreenObjectRecord{};
  return s;
}
