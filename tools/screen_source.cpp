// Grammar of a screen source (whitespace separates tokens; '#' starts a comment to the end of
// the line; strings are in double quotes with \" \\ and \n escapes):
//
//   file    = { window | image }
//   window  = "window" NAME "{" body "}"
//   image   = ("bitmap" | "icon") NAME "{" { ROW } "}"       ROW: one character per pixel
//   body    = { property | object }
//   object  = CLASS [STRING_ID] [ "{" body "}" ]              CLASS: UIW_BUTTON, UIW_PROMPT, ...
//   property = KEY { VALUE }                                 see screens/README.md
#include "tools/screen_source.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "shell/screen_file/screen_format.h"

namespace {

// Words and strings stay apart because only a bare word can be a keyword, class or property;
// quoting a name such as "text" makes it plain data.
enum class Tok { WORD, STRING, OPEN, CLOSE, END };

// The line is where the token starts, and the text is empty for braces and the end.
struct Token {
  Tok kind = Tok::END;
  std::string text;
  int line = 0;
};

// Cuts a whole source text into tokens before any parsing. It keeps references to the file name
// and error list, which must outlive it.
class Lexer {
 public:
  Lexer(std::string_view text, const std::string& file, std::vector<std::string>& errors)
      : text_(text), file_(file), errors_(errors) {}

  // An unclosed string is reported and scanning goes on, so one run lists all of them. The END
  // token added last is what lets the parser look ahead without a bounds check.
  bool Run(std::vector<Token>& out) {
    bool ok = true;
    while (true) {
      // Blanks and comments may alternate, so both are skipped in one loop. A comment stops in
      // front of its newline, which the next turn then counts.
      while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
          ++line_;
          ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r') {
          ++pos_;
        } else if (c == '#') {
          while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        } else {
          break;
        }
      }
      if (pos_ >= text_.size()) break;
      const char c = text_[pos_];
      Token t;
      t.line = line_;
      if (c == '{' || c == '}') {
        t.kind = c == '{' ? Tok::OPEN : Tok::CLOSE;
        ++pos_;
      } else if (c == '"') {
        t.kind = Tok::STRING;
        ++pos_;
        bool closed = false;
        // Stopping at the newline confines a missing quote to its own line instead of swallowing
        // the rest of the file.
        while (pos_ < text_.size() && text_[pos_] != '\n') {
          char ch = text_[pos_++];
          if (ch == '"') {
            closed = true;
            break;
          }
          // \n becomes a newline and any other escaped character stands for itself, so a\"b
          // between quotes yields a"b.
          if (ch == '\\' && pos_ < text_.size()) {
            const char e = text_[pos_++];
            ch = e == 'n' ? '\n' : e;
          }
          t.text += ch;
        }
        if (!closed) {
          errors_.push_back(file_ + ":" + std::to_string(t.line) + ": string not closed on its line");
          ok = false;
        }
      } else {
        t.kind = Tok::WORD;
        // Braces, quotes and '#' end a word as blanks do, so "UIW_TITLE{" is a word and a brace
        // even without a space.
        while (pos_ < text_.size()) {
          const char ch = text_[pos_];
          if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '{' || ch == '}' || ch == '"' || ch == '#')
            break;
          t.text += ch;
          ++pos_;
        }
      }
      out.push_back(std::move(t));
    }
    out.push_back(Token{Tok::END, "", line_});
    return ok;
  }

 private:
  std::string_view text_;
  const std::string& file_;
  std::vector<std::string>& errors_;
  size_t pos_ = 0;
  int line_ = 1;
};

bool IsOneOf(ScreenClass cls, std::initializer_list<ScreenClass> set) {
  for (ScreenClass c : set)
    if (c == cls) return true;
  return false;
}

using C = ScreenClass;
// The classes in which the parser allows values and a bitmap; RecordEncoder writes the button
// fields for the same three.
const std::initializer_list<ScreenClass> BUTTONS = {C::UIW_BUTTON, C::UIW_POP_UP_ITEM, C::UIW_PULL_DOWN_ITEM};
// The classes that, like UIW_TEXT, carry a maximum length for their text.
const std::initializer_list<ScreenClass> STRINGS = {C::UIW_STRING, C::UIW_DATE, C::UIW_BIGNUM};

// Child uses this list to tell a property from an unquoted string id after a class name. A key
// handled in Property or Body but absent here would be taken for an id when it directly follows
// the class.
const char* const PROPERTY_KEYS[] = {
    "number", "name", "object-flags", "status-flags", "region", "help", "words", "function", "user-function",
    "flags", "date-flags", "number-flags", "item-flags", "value", "second-value", "max", "scroll", "text",
    "bitmap", "icon", "range", "window-flags", "compare", "metrics",
};

bool IsPropertyKey(const std::string& word) {
  for (const char* k : PROPERTY_KEYS)
    if (word == k) return true;
  return false;
}

// Recursive descent with one token of lookahead. A method that fails has already reported why, and
// its false travels straight up, so a file yields one parse error at most.
class Parser {
 public:
  Parser(std::vector<Token> tokens, const std::string& file, ScreenSource& out, std::vector<std::string>& errors)
      : tokens_(std::move(tokens)), file_(file), out_(out), errors_(errors) {}

  // Expects an empty error list at the start, as the final result is read from it.
  bool Run() {
    while (Peek().kind != Tok::END) {
      const Token t = Next();
      if (t.kind == Tok::WORD && t.text == "window") {
        if (!Window(t)) return false;
      } else if (t.kind == Tok::WORD && (t.text == "bitmap" || t.text == "icon")) {
        if (!Image(t, t.text == "icon")) return false;
      } else {
        return Error(t, "expected 'window', 'bitmap' or 'icon', found " + Describe(t));
      }
    }
    return errors_.empty();
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  // The last token is returned again and again and not passed, so reading on after the end stays
  // inside the vector. The result is a copy, which callers keep while they read further.
  Token Next() { return pos_ + 1 < tokens_.size() ? tokens_[pos_++] : tokens_[pos_]; }
  std::string Where(const Token& t) const { return file_ + ":" + std::to_string(t.line); }
  bool Error(const Token& t, const std::string& message) {
    errors_.push_back(Where(t) + ": " + message);
    return false;
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::OPEN: return "'{'";
      case Tok::CLOSE: return "'}'";
      case Tok::END: return "the end of the file";
      default: return "'" + t.text + "'";
    }
  }
  bool Expect(Tok kind, const char* what) {
    const Token t = Next();
    return t.kind == kind ? true : Error(t, std::string("expected ") + what + ", found " + Describe(t));
  }
  // Accepts a bare word as well as a quoted string, so names with blanks or braces are possible in
  // quotes.
  bool Name(Token& t, const char* what) {
    t = Next();
    if (t.kind != Tok::WORD && t.kind != Tok::STRING) return Error(t, std::string("expected ") + what);
    return true;
  }

  // Base 0 lets the source write 16, 0x10 or 020 for the same value. The range is checked in 64
  // bits before a caller narrows the result.
  bool Number(int64_t lo, int64_t hi, int64_t& v) {
    const Token t = Next();
    if (t.kind != Tok::WORD) return Error(t, "expected a number, found " + Describe(t));
    // strtoll sets errno on overflow but doesn't clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(t.text.c_str(), &end, 0);
    // A number must fill the whole word: "12x" leaves `end` at the x and is refused.
    if (errno != 0 || end == t.text.c_str() || *end != '\0') return Error(t, "'" + t.text + "' is not a number");
    if (n < lo || n > hi)
      return Error(t, t.text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    v = n;
    return true;
  }
  bool U16(uint16_t& out) {
    int64_t v = 0;
    if (!Number(0, 0xFFFF, v)) return false;
    out = static_cast<uint16_t>(v);
    return true;
  }
  // Takes signed values only, so 0xFFFF is out of range and has to be written as -1.
  bool I16(int16_t& out) {
    int64_t v = 0;
    if (!Number(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), v)) return false;
    out = static_cast<int16_t>(v);
    return true;
  }
  bool Text(std::string& out) {
    const Token t = Next();
    if (t.kind != Tok::WORD && t.kind != Tok::STRING) return Error(t, "expected a text, found " + Describe(t));
    // The same limit as the encoder's, but reported here with the line of the text.
    if (t.text.size() > screen_format::STRING_COUNT_MASK) return Error(t, "text longer than 32767 characters");
    out = t.text;
    return true;
  }

  bool Window(const Token& keyword) {
    Token name;
    if (!Name(name, "a window name")) return false;
    if (name.text.empty() || name.text.size() > screen_format::ENTRY_NAME_MAX)
      return Error(name, "window name must have 1 to 64 characters");
    SourceWindow w;
    w.name = name.text;
    w.where = Where(keyword);
    w.record.classId = ScreenClass::UIW_WINDOW;
    // A top-level window always carries metrics in its record; the "metrics" property merely
    // replaces the values.
    w.record.hasDisplayMetrics = true;
    // The file name of the window doubles as its string id when it fits. A longer one leaves the
    // id as it was, and a "name" property in the body can set it in either case.
    if (name.text.size() <= screen_format::STRING_ID_MAX) w.record.common.stringId = name.text;
    // The window joins the result only after its body was read without error.
    if (!Expect(Tok::OPEN, "'{'") || !Body(w.record, true, keyword)) return false;
    out_.windows.push_back(std::move(w));
    return true;
  }

  bool Image(const Token& keyword, bool icon) {
    Token name;
    if (!Name(name, "a bitmap name")) return false;
    if (name.text.empty() || name.text.size() > screen_format::ENTRY_NAME_MAX)
      return Error(name, "bitmap name must have 1 to 64 characters");
    if (!Expect(Tok::OPEN, "'{'")) return false;
    SourceImage image;
    image.name = name.text;
    image.icon = icon;
    image.where = Where(keyword);
    // -1 means that no row has been seen. The first row sets the width for the rest, and an image
    // without rows ends as 0 by 0.
    int16_t width = -1;
    int16_t height = 0;
    // Rows are bare words, so a blank would split one in two and '#' would start a comment.
    while (Peek().kind == Tok::WORD) {
      const Token row = Next();
      if (width < 0) {
        // Tested before the cast to int16_t, which could otherwise turn a long row into a wrong or
        // negative width.
        if (row.text.size() > 0x7FFF) return Error(row, "row wider than 32767 pixels");
        width = static_cast<int16_t>(row.text.size());
      }
      if (row.text.size() != static_cast<size_t>(width))
        return Error(row, "row of " + std::to_string(row.text.size()) + " pixels in a bitmap " +
                              std::to_string(width) + " wide");
      // Refuses the row before its pixels are stored and before the 16-bit height could overflow.
      if (height == 0x7FFF) return Error(row, "bitmap higher than 32767 rows");
      for (char c : row.text) {
        uint8_t v = 0;
        if (!PixelFromChar(c, v)) return Error(row, std::string("'") + c + "' is not a pixel (0-9, A-F or '.')");
        // Pixels are appended left to right and top to bottom, one byte each, as
        // EncodeScreenBitmap copies them.
        image.bitmap.pixels.push_back(v);
      }
      ++height;
    }
    if (!Expect(Tok::CLOSE, "a row or '}'")) return false;
    image.bitmap.width = width < 0 ? 0 : width;
    image.bitmap.height = height;
    out_.images.push_back(std::move(image));
    return true;
  }

  // Reads properties and children up to the closing brace.
  bool Body(ScreenObjectRecord& rec, bool topLevel, const Token& start) {
    // "max" and "text" may come in either order, so the length can be judged only after the
    // closing brace.
    bool maxGiven = false;
    while (true) {
      const Token t = Next();
      if (t.kind == Tok::CLOSE) break;
      if (t.kind != Tok::WORD) return Error(t, "expected a property or an object, found " + Describe(t));
      ScreenClass cls;
      // Class names are tried first; a word that is none of them has to be a property.
      if (ScreenClassFromName(t.text, cls)) {
        if (!Child(rec, t, cls)) return false;
      } else if (t.text == "max") {
        if (!Allowed(t, rec, IsOneOf(rec.classId, STRINGS) || rec.classId == C::UIW_TEXT) || !I16(rec.maxLength))
          return false;
        if (rec.maxLength < 0) return Error(t, "maximum length must not be negative");
        maxGiven = true;
      } else if (!Property(t, rec, topLevel)) {
        return false;
      }
    }
    const bool hasMax = IsOneOf(rec.classId, STRINGS) || rec.classId == C::UIW_TEXT;
    // Without "max" the text's own length becomes the limit: "Save" gives 4. Text has held it to
    // 32767, so the cast fits.
    if (hasMax && !maxGiven) rec.maxLength = static_cast<int16_t>(rec.text.size());
    if (hasMax && rec.text.size() > static_cast<size_t>(rec.maxLength))
      return Error(start, "text of " + std::to_string(rec.text.size()) + " characters over its maximum length " +
                              std::to_string(rec.maxLength));
    return true;
  }

  // Stands left of && in front of the value readers, so a property foreign to the class is
  // reported at its key and its values are not read.
  bool Allowed(const Token& key, const ScreenObjectRecord& rec, bool ok) {
    return ok ? true : Error(key, std::string(ScreenClassName(rec.classId)) + " has no '" + key.text + "'");
  }

  // Reads one property with as many values as the key demands: "region" takes four numbers,
  // "words" two. A missing value shows up as the next token failing to be a number or text.
  bool Property(const Token& key, ScreenObjectRecord& rec, bool topLevel) {
    const std::string& k = key.text;
    const ScreenClass cls = rec.classId;
    ScreenCommon& c = rec.common;
    const bool common = ScreenClassHasCommon(cls);
    if (k == "number") return Allowed(key, rec, common) && U16(c.numberId);
    if (k == "name") {
      // Replaces an id given after the class name, or the one a window took from its own name.
      if (!Allowed(key, rec, common) || !Text(c.stringId)) return false;
      return c.stringId.size() <= screen_format::STRING_ID_MAX ? true
                                                               : Error(key, "string id longer than 32 characters");
    }
    if (k == "object-flags") return Allowed(key, rec, common) && U16(c.objectFlags);
    if (k == "status-flags") return Allowed(key, rec, common) && U16(c.statusFlags);
    if (k == "region")
      return Allowed(key, rec, common) && I16(c.left) && I16(c.top) && I16(c.right) && I16(c.bottom);
    if (k == "help") return Allowed(key, rec, common) && I16(c.helpContext);
    if (k == "words") return Allowed(key, rec, common) && U16(c.word1) && U16(c.word2);
    if (k == "function") return Allowed(key, rec, common) && Text(c.firstFunction);
    if (k == "user-function") return Allowed(key, rec, common) && Text(c.userFunction);
    if (k == "flags")
      return Allowed(key, rec,
                     IsOneOf(cls, BUTTONS) || IsOneOf(cls, STRINGS) ||
                         IsOneOf(cls, {C::UIW_ICON, C::UIW_SCROLL_BAR, C::UIW_SYSTEM_BUTTON})) &&
             U16(rec.classFlags);
    if (k == "date-flags") return Allowed(key, rec, cls == C::UIW_DATE) && U16(rec.subFlags);
    if (k == "number-flags") return Allowed(key, rec, cls == C::UIW_BIGNUM) && U16(rec.subFlags);
    if (k == "item-flags") return Allowed(key, rec, cls == C::UIW_POP_UP_ITEM) && U16(rec.subFlags);
    if (k == "value") return Allowed(key, rec, IsOneOf(cls, BUTTONS)) && I16(rec.value);
    if (k == "second-value") return Allowed(key, rec, IsOneOf(cls, BUTTONS)) && I16(rec.secondValue);
    if (k == "scroll")
      return Allowed(key, rec, cls == C::UIW_SCROLL_BAR) && I16(rec.scroll[0]) && I16(rec.scroll[1]) &&
             I16(rec.scroll[2]);
    if (k == "text")
      return Allowed(key, rec,
                     IsOneOf(cls, BUTTONS) || IsOneOf(cls, STRINGS) ||
                         IsOneOf(cls, {C::UIW_PROMPT, C::UIW_TEXT, C::UIW_TITLE, C::UIW_ICON, C::UIW_GROUP})) &&
             Text(rec.text);
    if (k == "bitmap" || k == "icon") {
      // The key depends on the class: "icon" belongs to UIW_ICON alone and "bitmap" to the button
      // classes, though both fill imageName.
      const bool icon = k == "icon";
      if (!Allowed(key, rec, icon ? cls == C::UIW_ICON : IsOneOf(cls, BUTTONS)) || !Text(rec.imageName)) return false;
      // The use is merely noted with its place. CompileScreenSource looks the name up after all
      // files are read, so an image may be defined later or in another file.
      if (!rec.imageName.empty()) out_.imageUses.push_back({rec.imageName, icon, Where(key)});
      return true;
    }
    if (k == "range") return Allowed(key, rec, IsOneOf(cls, {C::UIW_DATE, C::UIW_BIGNUM})) && Text(rec.range);
    if (k == "window-flags")
      return Allowed(key, rec, ScreenClassIsWindow(cls) || cls == C::UIW_TEXT) && U16(rec.windowFlags);
    if (k == "compare") return Allowed(key, rec, ScreenClassIsWindow(cls)) && Text(rec.compareFunction);
    if (k == "metrics") {
      if (!topLevel) return Error(key, "only a window of the file has display metrics");
      // As many numbers are required as the record has metrics; there is no partial form.
      for (int32_t& m : rec.displayMetrics) {
        int64_t v = 0;
        if (!Number(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
        m = static_cast<int32_t>(v);
      }
      return true;
    }
    return Error(key, "unknown property or class '" + k + "'");
  }

  // Reads one object below a window or another object: an optional string id, an optional body,
  // then its place in the parent. The parent's class decides whether it becomes a child or the
  // inner window.
  bool Child(ScreenObjectRecord& parent, const Token& keyword, ScreenClass cls) {
    ScreenObjectRecord child;
    child.classId = cls;
    // The limit bounds the recursion between Child and Body. The count drops again after the body,
    // so siblings don't add up; an error ends the parse, so those returns leave it raised.
    if (++depth_ > MAX_SCREEN_NESTING) return Error(keyword, "objects nested too deep");
    const Token& id = Peek();
    if (ScreenClassHasCommon(cls) && (id.kind == Tok::WORD || id.kind == Tok::STRING)) {
      ScreenClass other;
      // A quoted token is always the id, while a bare word is one only if it names no class or
      // property. "UIW_BUTTON ok" has the id ok, but in "UIW_BUTTON UIW_PROMPT" the second word
      // starts a new object.
      if (id.kind == Tok::STRING || (!ScreenClassFromName(id.text, other) && !IsPropertyKey(id.text))) {
        if (id.text.size() > screen_format::STRING_ID_MAX) return Error(id, "string id longer than 32 characters");
        child.common.stringId = Next().text;
      }
    }
    // The body may be left out, as in "UIW_BORDER" on its own.
    if (Peek().kind == Tok::OPEN) {
      Next();
      if (!Body(child, false, keyword)) return false;
    }
    --depth_;
    // Items and combo boxes always carry their inner window; give the empty one explicitly.
    const bool needsInner = cls == C::UIW_POP_UP_ITEM || cls == C::UIW_PULL_DOWN_ITEM || cls == C::UIW_COMBO_BOX ||
                            (cls == C::UIW_SYSTEM_BUTTON && !(child.classFlags & SYSTEM_BUTTON_NO_MENU));
    // Runs after the body, because a system button's flags, read there, decide whether it needs a
    // menu.
    if (needsInner && child.inner.empty()) {
      child.inner.emplace_back();
      child.inner.back().classId = cls == C::UIW_COMBO_BOX ? C::UIW_VT_LIST : C::UIW_POP_UP_MENU;
    }
    const ScreenClass pc = parent.classId;
    // Windows and text fields take a list of children of any class; the remaining parents hold at
    // most one inner window.
    if (ScreenClassIsWindow(pc) || pc == C::UIW_TEXT) {
      if (parent.children.size() >= 0x7FFF) return Error(keyword, "more than 32767 objects in one parent");
      parent.children.push_back(std::move(child));
      return true;
    }
    const ScreenClass innerClass = pc == C::UIW_COMBO_BOX ? C::UIW_VT_LIST : C::UIW_POP_UP_MENU;
    // A combo box accepts just a UIW_VT_LIST, and the items and system button just a
    // UIW_POP_UP_MENU.
    if (!ScreenClassHasInner(pc) || cls != innerClass)
      return Error(keyword, std::string(ScreenClassName(pc)) + " cannot hold a " + ScreenClassName(cls));
    if (!parent.inner.empty()) return Error(keyword, std::string(ScreenClassName(pc)) + " has one inner window only");
    // Sees the flags read so far; if "flags" comes after the menu, RecordEncoder refuses the pair
    // when the screen is compiled.
    if (pc == C::UIW_SYSTEM_BUTTON && (parent.classFlags & SYSTEM_BUTTON_NO_MENU))
      return Error(keyword, "a system button with flag bit 0 set has no menu");
    parent.inner.push_back(std::move(child));
    return true;
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
  // File name, result and errors belong to the caller of ParseScreenSource and must outlive the
  // parser.
  const std::string& file_;
  ScreenSource& out_;
  std::vector<std::string>& errors_;
};

}  // namespace

// Hex digits in either case give 0 to 15, so 'b' and 'B' are both 11, and '.' gives the
// transparent value. On false `value` is left unchanged.
bool PixelFromChar(char c, uint8_t& value) {
  if (c >= '0' && c <= '9') value = static_cast<uint8_t>(c - '0');
  else if (c >= 'A' && c <= 'F') value = static_cast<uint8_t>(c - 'A' + 10);
  else if (c >= 'a' && c <= 'f') value = static_cast<uint8_t>(c - 'a' + 10);
  else if (c == '.') value = SCREEN_PIXEL_TRANSPARENT;
  else return false;
  return true;
}

bool ParseScreenSource(std::string_view text, const std::string& fileName, ScreenSource& out,
                       std::vector<std::string>& errors) {
  const size_t before = errors.size();
  std::vector<Token> tokens;
  // Errors of this text are collected apart, because the parser judges success by an empty list
  // and `errors` may hold those of earlier files.
  std::vector<std::string> own;
  if (!Lexer(text, fileName, own).Run(tokens)) {
    errors.insert(errors.end(), own.begin(), own.end());
    return false;
  }
  // Windows and images read before an error stay in `out`, so a caller must not compile it after a
  // false result.
  Parser parser(std::move(tokens), fileName, out, own);
  const bool ok = parser.Run();
  // Copied over whether or not the parse succeeded, so the size check below also covers what it
  // reported.
  errors.insert(errors.end(), own.begin(), own.end());
  return ok && errors.size() == before;
}
