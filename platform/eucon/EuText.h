// UTF-8 of the library's 32-bit text, for both sides of the C interface.
#pragma once

#include <cstdint>
#include <string>

// The ranges choose one to four bytes: the top bits go into the lead byte, then six bits into each
// following one. U+20AC is below 0x10000 and gives E2 82 AC.
template <class Char>
std::string EuTextToUTF8(const std::basic_string<Char>& text) {
  std::string s;
  for (Char ch : text) {
    const uint32_t c = uint32_t(ch);
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += char(0xE0 | (c >> 12));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xF0 | ((c >> 18) & 0x07));
      s += char(0x80 | ((c >> 12) & 0x3F));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}
