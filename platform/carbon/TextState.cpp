/*
 * Measures text in pixels for the current font state and passes text to a replaceable draw hook.
 * The setters only store values in the record gCurrent points at; family, face and size become a
 * Cairo font when text is measured or the font is asked for. Mac OS Roman bytes are converted to
 * UTF-8 first, so byte and UTF-8 callers end in the same MeasureUTF8. The font caches are shared
 * by all states and are reached with gFontLock held.
 */
#include "platform/carbon/TextState.h"

#include "platform/carbon/Appearance.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/carbon/QDPortInternal.h"
#include "platform/cf/CFString.h"

namespace vxo::carbon {
namespace {

constexpr SInt16 kDefaultSize = 12;
// The slant of a synthesised italic (DejaVu's oblique faces are not always installed).
constexpr double kItalicSlant = 0.2;
// Ends in a slash because FaceFor appends the bare file name.
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

enum class Kind { sans, mono };

struct Family {
  SInt16 id;
  const char* name;
  Kind kind;
};
// The system font first: an unknown id falls back to it.
const Family kFamilies[] = {
    {systemFont, "Lucida Grande", Kind::sans}, {applFont, "Geneva", Kind::sans},
    {kFontIDGeneva, "Geneva", Kind::sans},     {kFontIDMonaco, "Monaco", Kind::mono},
    {kFontIDHelvetica, "Helvetica", Kind::sans},
    {kVXOCommandKeyFontFamily, "Command Key Glyphs", Kind::sans},
};

// The command-key font's modifier characters.
char16_t CommandKeyGlyph(UInt8 byte) {
  // 0 means the byte has no modifier glyph, and MacRomanToUTF8 then converts it as ordinary Mac OS
  // Roman.
  switch (byte) {
    case 17: return u'\u2318';  // Command
    case 5: return u'\u21E7';   // Shift
    case 7: return u'\u2325';   // Option
    case 6: return u'\u2303';   // Control
    default: return 0;
  }
}

const Family& FamilyOf(SInt16 id) {
  for (const Family& f : kFamilies)
    if (f.id == id) return f;
  return kFamilies[0];
}

TextState gDefaultState;
// Not owned and never null: SetCurrentTextState puts the default record in place of null. A record
// made current must outlive its time as current.
TextState* gCurrent = &gDefaultState;
TextDrawProc gDrawProc = nullptr;

// Not recursive, so ScaledFontFor and FaceFor rely on their callers holding it and must not lock
// it themselves.
std::mutex gFontLock;
// Off, as QuickDraw starts: every glyph advances by whole pixels.
bool gFractionalWidths = false;

// One FreeType face per font file, and one scaled font per family kind,
// weight, slant and size, kept for the life of the process.
cairo_font_face_t* FaceFor(Kind kind, bool boldFace) {
  static FT_Library library = nullptr;
  static std::map<std::pair<Kind, bool>, cairo_font_face_t*> faces;
  auto key = std::make_pair(kind, boldFace);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  const char* file = kind == Kind::mono ? (boldFace ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf")
                                        : (boldFace ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
  cairo_font_face_t* face = nullptr;
  if (library != nullptr || FT_Init_FreeType(&library) == 0) {
    FT_Face ft = nullptr;
    std::string path = std::string(kFontFolder) + file;
    // Cairo does not take over the FT_Face, so it has to stay open as long as the Cairo face is in
    // use.
    if (FT_New_Face(library, path.c_str(), 0, &ft) == 0) face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  }
  if (face == nullptr || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    // Without the font file, whatever the font configuration offers.
    face = cairo_toy_font_face_create(kind == Kind::mono ? "DejaVu Sans Mono" : "DejaVu Sans",
                                      CAIRO_FONT_SLANT_NORMAL,
                                      boldFace ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  // The fallback face is stored under the same key, so a missing font file is not looked for again
  // on later calls.
  faces[key] = face;
  return face;
}

// The caller holds gFontLock. Only bold and italic enter the key; condense and extend are applied
// to the width in MeasureUTF8, so those styles share the plain font's entry.
cairo_scaled_font_t* ScaledFontFor(const TextState& state) {
  static std::map<std::tuple<Kind, bool, bool, SInt16, bool>, cairo_scaled_font_t*> fonts;
  const Kind kind = FamilyOf(state.font).kind;
  const bool boldFace = (state.face & bold) != 0;
  const bool slanted = (state.face & italic) != 0;
  // Replaced before the key is built, so sizes 0 and 12 share one cache entry.
  const SInt16 size = state.size > 0 ? state.size : kDefaultSize;
  // Part of the key, so switching fractional widths picks another font instead of returning one
  // with the old metrics, and nothing has to be flushed.
  const bool fractional = gFractionalWidths;
  auto key = std::make_tuple(kind, boldFace, slanted, size, fractional);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  cairo_matrix_t matrix, identity;
  // Points are pixels at 72 dots per inch.
  cairo_matrix_init_scale(&matrix, size, size);
  // Cairo's y axis points down, so a negative term leans the glyph tops to the right. At size 12
  // it is -2.4: a point one em above the baseline (y = -1) moves 2.4 pixels right.
  if (slanted) matrix.xy = -kItalicSlant * size;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  // Whole-pixel advances: a text is as wide as the sum of its characters.
  // With fractional widths the advances keep their fractions and only the
  // measured total is rounded.
  cairo_font_options_set_hint_metrics(options, fractional ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* font = cairo_scaled_font_create(FaceFor(kind, boldFace), &matrix, &identity, options);
  cairo_font_options_destroy(options);
  fonts[key] = font;
  return font;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so C3 A9 counts as one
// character.
size_t CountCodePoints(const char* utf8, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i)
    if ((UInt8(utf8[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// The result depends on the current state's font as well as the bytes: byte 17 becomes U+2318 in
// the command-key font only.
std::string MacRomanToUTF8(const UInt8* bytes, size_t count) {
  std::u16string units;
  const bool glyphs = CurrentTextState().font == kVXOCommandKeyFontFamily;
  for (size_t i = 0; i < count; ++i) {
    const char16_t glyph = glyphs ? CommandKeyGlyph(bytes[i]) : 0;
    units += glyph != 0 ? glyph : vxo::cf::MacRomanToUnicode(bytes[i]);
  }
  CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()),
                                               CFIndex(units.size()));
  std::string out = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return out;
}

// Needs no lower bound because MeasureUTF8 never returns a negative width. A width of 40000 gives
// 32767, where a bare cast would wrap to -25536.
SInt16 ClampWidth(SInt32 w) { return SInt16(w > 32767 ? 32767 : w); }

}  // namespace

namespace detail {
// The font belongs to the cache, so callers must not destroy it. It stays valid after the lock is
// released because entries are never removed.
cairo_scaled_font_t* ScaledFontOf(const TextState& state) {
  std::lock_guard<std::mutex> guard(gFontLock);
  return ScaledFontFor(state);
}
}  // namespace detail

TextState& CurrentTextState() { return *gCurrent; }

void SetCurrentTextState(TextState* state) { gCurrent = state != nullptr ? state : &gDefaultState; }

SInt32 MeasureUTF8(const TextState& state, const char* utf8, size_t length) {
  if (utf8 == nullptr || length == 0 || !vxo::cf::IsValidUTF8(utf8, length)) return 0;
  std::string text(utf8, length);
  if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));  // Cairo reads up to a NUL
  cairo_text_extents_t extents;
  {
    std::lock_guard<std::mutex> guard(gFontLock);
    cairo_scaled_font_text_extents(ScaledFontFor(state), text.c_str(), &extents);
  }
  // The advance, unlike the ink width, includes leading and trailing spaces.
  SInt32 width = SInt32(std::lround(extents.x_advance));
  // Five characters 30 pixels wide measure 35 extended and 25 condensed; with both bits set the
  // two cancel out.
  SInt32 perChar = ((state.face & extend) ? 1 : 0) - ((state.face & condense) ? 1 : 0);
  width += perChar * SInt32(CountCodePoints(text.data(), text.size()));
  // Condensing very narrow characters could take the total below zero.
  return width < 0 ? 0 : width;
}

void SetTextDrawProc(TextDrawProc proc) { gDrawProc = proc; }

Boolean QueryFractEnable() { return gFractionalWidths; }

SInt32 DrawUTF8(const char* utf8, size_t length) {
  SInt32 width = MeasureUTF8(utf8, length);
  if (gDrawProc != nullptr && length > 0) gDrawProc(utf8, length, width);
  return width;
}

}  // namespace vxo::carbon

using vxo::carbon::CurrentTextState;

void SetFractEnable(Boolean fractional) {
  std::lock_guard<std::mutex> guard(vxo::carbon::gFontLock);
  vxo::carbon::gFractionalWidths = fractional != 0;
}

// Stored unchecked: FamilyOf handles unknown ids when the font is looked up, so the state keeps
// the id as given.
void TextFont(SInt16 font) { CurrentTextState().font = font; }
void TextSize(SInt16 size) { CurrentTextState().size = size; }
void TextFace(StyleParameter face) { CurrentTextState().face = Style(face); }

void GetFontInfo(FontInfo* info) {
  if (info == nullptr) return;
  cairo_font_extents_t e;
  {
    std::lock_guard<std::mutex> guard(vxo::carbon::gFontLock);
    cairo_scaled_font_extents(vxo::carbon::ScaledFontFor(CurrentTextState()), &e);
  }
  info->ascent = SInt16(std::lround(e.ascent));
  info->descent = SInt16(std::lround(e.descent));
  info->widMax = SInt16(std::lround(e.max_x_advance));
  // Built from the rounded parts so that the three fields add up to the rounded height. Rounding
  // can overshoot: 11.5 and 2.5 become 12 and 3, and a height of 14 leaves -1, stored as 0.
  long leading = std::lround(e.height) - info->ascent - info->descent;
  info->leading = SInt16(leading > 0 ? leading : 0);
}

// The caller must ensure that firstByte + byteCount stays inside the buffer; only null, a negative
// start and an empty count are caught here.
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount) {
  if (textBuf == nullptr || byteCount <= 0 || firstByte < 0) return 0;
  std::string utf8 =
      vxo::carbon::MacRomanToUTF8(static_cast<const UInt8*>(textBuf) + firstByte, size_t(byteCount));
  return vxo::carbon::ClampWidth(vxo::carbon::MeasureUTF8(utf8.data(), utf8.size()));
}

SInt16 CharWidth(CharParameter ch) {
  UInt8 byte = UInt8(ch);
  return TextWidth(&byte, 0, 1);
}

// Starts at byte 1 to skip the length byte, whose maximum of 255 fits the SInt16 count.
SInt16 StringWidth(ConstStr255Param s) { return s == nullptr ? 0 : TextWidth(s, 1, s[0]); }

void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount) {
  if (textBuf == nullptr || byteCount <= 0 || firstByte < 0) return;
  std::string utf8 =
      vxo::carbon::MacRomanToUTF8(static_cast<const UInt8*>(textBuf) + firstByte, size_t(byteCount));
  vxo::carbon::DrawUTF8(utf8.data(), utf8.size());
}

void GetFNum(ConstStr255Param name, SInt16* familyID) {
  if (familyID == nullptr) return;
  *familyID = systemFont;
  if (name == nullptr) return;
  // The match is exact and case-sensitive, so "geneva" leaves the system font's id in place.
  std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
  for (const auto& f : vxo::carbon::kFamilies) {
    // Geneva answers its own id, not the application font's.
    if (f.id != applFont && wanted == f.name) {
      *familyID = f.id;
      return;
    }
  }
}

// Not a strict inverse of GetFNum: id 1 gives "Geneva", but that name gives id 3.
void GetFontName(SInt16 familyID, Str255 name) {
  if (name == nullptr) return;
  name[0] = 0;
  for (const auto& f : vxo::carbon::kFamilies) {
    if (f.id == familyID) {
      size_t n = std::strlen(f.name);
      name[0] = UInt8(n);
      std::memcpy(name + 1, f.name, n);
      return;
    }
  }
}
