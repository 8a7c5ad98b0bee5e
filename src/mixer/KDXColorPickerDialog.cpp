/*
 * Prompts for a colour as six hexadecimal digits and converts between that text and 16-bit
 * components. The starting colour is formatted as the dialog's initial text and the reply is
 * parsed back. Cancelling or a malformed reply returns false and leaves the caller's result
 * untouched.
 */
#include "mixer/KDXColorPickerDialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/KDXDebug.h"
#include "framework/KDXStandardDialogs.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return 10 + c - 'a';
  return -1;
}

}  // namespace

bool KDXParseColorText(const char* text, RGBColor& colour) {
  if (text == nullptr) return false;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '#') ++text;
  UInt16 parts[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(text[2 * i]);
    // Skipping the second read when the first digit fails keeps short text from being read past
    // its terminator.
    const int lo = hi < 0 ? -1 : HexDigit(text[2 * i + 1]);
    if (lo < 0) return false;
    // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF reaches full scale,
    // 0xFFFF.
    parts[i] = UInt16((hi * 16 + lo) * 257);  // 8 bits spread over 16
  }
  for (const char* rest = text + 6; *rest; ++rest)
    if (!std::isspace(static_cast<unsigned char>(*rest))) return false;
  colour = RGBColor{parts[0], parts[1], parts[2]};
  return true;
}

void KDXFormatColorText(const RGBColor& colour, char text[7]) {
  // Only high bytes survive: 0x80FF prints as 80 and parses back as 0x8080.
  std::snprintf(text, 7, "%02X%02X%02X", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
}

bool KDXPickColor(const char* prompt, const RGBColor& start, RGBColor& chosen) {
  char initial[7];
  KDXFormatColorText(start, initial);
  KDXStringRequestDialog dialog(KDXString(prompt ? prompt : ""), initial);
  if (dialog.WasCancelled()) return false;
  KDXString text;
  dialog.QueryResponse(text);
  RGBColor colour;
  if (!KDXParseColorText(text.GetStorage(), colour)) {
    dprintf_level(0, "The colour \"%s\" is not six hexadecimal digits (RRGGBB); nothing changed\n",
                  text.GetStorage() ? text.GetStorage() : "");
    return false;
  }
  chosen = colour;
  return true;
}
