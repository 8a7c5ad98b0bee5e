/*
 * Turns parameter values into readout text and typed text back into values. Labelers choose a
 * format and end in Put or PutLiteral, which alone write to the caller's buffer and keep to its
 * room. Converters end in ScaledNumber, which checks for minus infinity, reads the leading number
 * and scales it by the first letter after it; the decibel, pan and millisecond readers then do
 * their own arithmetic on the result. The console namespace repeats part of the set with the Mac
 * Roman infinity and shares the same helpers.
 */
#include "console/KDXConsoleValueFormatters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long kDefaultRoom = 255;
// Minus, blank, U+221E in UTF-8; and the same with the Mac Roman
// infinity sign, the one byte 0xB0.
constexpr char kMinusInfinity[] = "- \xE2\x88\x9E";
constexpr char kShortMinusInfinity[] = "-\xE2\x88\x9E";
constexpr char kRomanMinusInfinity[] = "- \xB0";
constexpr char kShortRomanMinusInfinity[] = "-\xB0";
constexpr char kMicroSign = '\xB5';  // Mac Roman

// Writes what the format makes, cut to the room the caller gave.
void Put(char* text, long& length, const char* format, double value) {
  // length carries the room in and the written length out, so the room must be taken before length
  // is overwritten. The NUL comes on top: the buffer needs room + 1 bytes.
  const long room = length > 0 ? length : kDefaultRoom;
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0) n = 0;
  // snprintf returns the length the full text would have had, not what fitted. A value of 1e100
  // with "%.1f" needs over 100 characters, so the copy must stop at the 63 that buffer holds.
  long written = std::min<long>(std::min<long>(n, long(sizeof buffer) - 1), room);
  std::memcpy(text, buffer, size_t(written));
  text[written] = '\0';
  length = written;
}

void PutLiteral(char* text, long& length, const char* s) {
  const long room = length > 0 ? length : kDefaultRoom;
  long written = std::min<long>(long(std::strlen(s)), room);
  std::memcpy(text, s, size_t(written));
  text[written] = '\0';
  length = written;
}

void PutDecibels(char* text, long& length, double value, const char* format, const char* minusInfinity) {
  // Zero has no logarithm and would otherwise print as an infinity in the C library's spelling. A
  // gain of 0.5 gives 20 x log10(0.5) = -6.02, shown as "-6.0" with "%.1f".
  if (value == 0.0)
    PutLiteral(text, length, minusInfinity);
  else
    Put(text, length, format, 20.0 * std::log10(value));
}

std::string Trimmed(const char* text) {
  std::string s(text ? text : "");
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The number the text begins with, as C's atof reads a decimal number, and
// where it ends. Only decimal forms: "inf", "nan" and hexadecimal are no
// number (0), so a typed word never becomes an infinite or undefined gain.
double LeadingNumber(const char* text, const char** end) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // One point at most is taken, so "1.2.3" reads as 1.2 and the end lies at ".3".
  if (*p == '.') ++p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  bool any = false;
  for (const char* q = digits; q < p; ++q) any = any || std::isdigit(static_cast<unsigned char>(*q));
  // A sign or a point without a digit is no number; the end then goes back to the start of the
  // text, as with strtod.
  if (!any) {
    *end = text;
    return 0.0;
  }
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // An exponent counts only when a digit follows it: "1e3" is 1000, but "2e" stays 2 with the
    // end left at the 'e'.
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  // strtod gets a copy of just the accepted characters. Given the whole text it would read "0x10"
  // as 16; this way it sees "0".
  std::string number(start, size_t(p - start));
  *end = p;
  return std::strtod(number.c_str(), nullptr);
}

// The first letter after the number, or 0.
char FirstLetter(const char* p) {
  // Skips blanks, digits and signs on the way, so "20 ms" gives 'm' and "4:1" gives 0. The cast is
  // needed because isalpha is undefined for negative char values, which bytes above 0x7F can be.
  for (; *p; ++p)
    if (std::isalpha(static_cast<unsigned char>(*p))) return *p;
  return 0;
}

// Case matters for 'm' and 'M' but not for 'k'. milliIsUnit is for the millisecond readers: there
// "20 ms" must stay 20, as the caller divides by 1000 itself.
double Scale(char letter, bool milliIsUnit) {
  switch (letter) {
    case 'k':
    case 'K':
      return 1000.0;
    case 'M':
      return 1000000.0;
    case 'm':
      return milliIsUnit ? 1.0 : 0.001;
    default:
      return 1.0;
  }
}

// Which spellings of minus infinity a reader takes.
enum class Infinity { kEither, kRoman };

double ScaledNumber(const char* text, bool milliIsUnit, Infinity infinity = Infinity::kEither) {
  if (text == nullptr) return 0.0;
  const std::string t = Trimmed(text);
  // The infinity spellings hold no digits and would read as 0, so they are matched first, against
  // the whole trimmed text. With kRoman a UTF-8 infinity does go on to the number reader and gives
  // 0.
  if (t == kRomanMinusInfinity || t == kShortRomanMinusInfinity) return -HUGE_VAL;
  if (infinity == Infinity::kEither && (t == kMinusInfinity || t == kShortMinusInfinity)) return -HUGE_VAL;
  const char* end = nullptr;
  double n = LeadingNumber(text, &end);
  return n * Scale(FirstLetter(end), milliIsUnit);
}

}  // namespace

void _linValueHelper(void*, double value, char* text, long& length) { Put(text, length, "%.1f", value); }
void _pgaValueHelper(void*, double value, char* text, long& length) { Put(text, length, "%.1f", value); }
void _bwValueHelper(void*, double value, char* text, long& length) { Put(text, length, "%.2f", value); }
void _msValueHelper(void*, double value, char* text, long& length) { Put(text, length, "%.1f", value * 1000.0); }
void _logValueHelper(void*, double value, char* text, long& length) {
  PutDecibels(text, length, value, "%.1f", kMinusInfinity);
}
void _logLabelsHelper(void*, double value, char* text, long& length) {
  PutDecibels(text, length, value, "%.0f", kMinusInfinity);
}

void _ratioValueHelper(void*, double value, char* text, long& length) {
  // The unrounded value picks the format: 4 gives "4.00:1", 20 gives "20.0:1" and 100 gives
  // "100:1".
  Put(text, length, value < 10.0 ? "%.2f:1" : value < 100.0 ? "%.1f:1" : "%.0f:1", value);
}

void _microsValueHelper(void*, double value, char* text, long& length) {
  if (value < 0.0) {
    PutLiteral(text, length, "Auto");
  } else if (value < 0.001) {
    char format[8] = "%.4g";
    // Index 4 is the string's NUL; the array's remaining bytes are zero, so the format stays
    // terminated. 0.0005 s becomes "500" and the micro sign.
    format[4] = kMicroSign;
    Put(text, length, format, value * 1000000.0);
  } else {
    Put(text, length, "%.3g", value * 1000.0);
  }
}

// Adding 0.0 turns minus zero into plain zero, which would otherwise print as "-0".
void _sampValueHelper(void*, double value, char* text, long& length) { Put(text, length, "%.0f", value + 0.0); }

// 440 gives "440", 1500 gives "1.50k" and 12000 gives "12.0k"; _freqTextConverter reads the 'k'
// back as x 1000.
void _freqValueHelper(void*, double value, char* text, long& length) {
  if (value >= 10000.0)
    Put(text, length, "%.1fk", value / 1000.0);
  else if (value >= 1000.0)
    Put(text, length, "%.2fk", value / 1000.0);
  else
    Put(text, length, "%.0f", value);
}

void _panValueHelper(void*, double value, char* text, long& length) {
  if (value < 0.5)
    Put(text, length, "L%.1f", (0.5 - value) * 200.0);
  else if (value > 0.5)
    Put(text, length, "R%.1f", (value - 0.5) * 200.0);
  else
    PutLiteral(text, length, "-0-");
}

double _freqTextConverter(void*, char* text) { return ScaledNumber(text, false); }
double _sampTextConverter(void* reference, char* text) { return _freqTextConverter(reference, text); }
double _ratioTextConverter(void* reference, char* text) { return _freqTextConverter(reference, text); }

double _logTextConverter(void* reference, char* text) {
  // Minus infinity gives a gain of exactly 0, so the text written for silence reads back as
  // silence. Text without a number counts as 0 dB, a gain of 1.
  return std::pow(10.0, _freqTextConverter(reference, text) / 20.0);
}

double _msTextConverter(void*, char* text) { return ScaledNumber(text, true) / 1000.0; }

double _panTextConverter(void* reference, char* text) {
  if (text == nullptr) return 0.5;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  // The letter is stepped over, or the number reader would find no digits at the start. "L50"
  // gives 50 / -200 + 0.5 = 0.25, which _panValueHelper shows as "L50.0".
  if (*p == 'L' || *p == 'l') return _freqTextConverter(reference, const_cast<char*>(p + 1)) / -200.0 + 0.5;
  if (*p == 'R' || *p == 'r') return _freqTextConverter(reference, const_cast<char*>(p + 1)) / 200.0 + 0.5;
  // The centre text "-0-" also comes here: it reads as minus zero and gives 0.5.
  return _freqTextConverter(reference, text) / 200.0 + 0.5;
}

namespace kdx_console_text {

double _freqTextConverter(void*, char* text) { return ScaledNumber(text, false, Infinity::kRoman); }
double _logTextConverter(void* reference, char* text) {
  // The unqualified call finds this namespace's _freqTextConverter, which keeps the gain reader to
  // the Mac Roman infinity as well.
  return std::pow(10.0, _freqTextConverter(reference, text) / 20.0);
}
double _msTextConverter(void*, char* text) { return ScaledNumber(text, true, Infinity::kRoman) / 1000.0; }
double _ratioTextConverter(void* reference, char* text) { return _freqTextConverter(reference, text); }
void _logLabelsHelper(void*, double value, char* text, long& length) {
  PutDecibels(text, length, value, "%.0f", kRomanMinusInfinity);
}
void _logValueHelper(void*, double value, char* text, long& length) {
  PutDecibels(text, length, value, "%.1f", kRomanMinusInfinity);
}
void _ratioValueHelper(void*, double value, char* text, long& length) { Put(text, length, "%.1f:1", value); }
// The leading :: is essential: without it the call would find this function again and never
// return.
void _msValueHelper(void* reference, double value, char* text, long& length) {
  ::_msValueHelper(reference, value, text, length);
}
void _bwValueHelper(void* reference, double value, char* text, long& length) {
  ::_bwValueHelper(reference, value, text, length);
}

}  // namespace kdx_console_text
