// The value formatters the console's and the plug-in UIs' knob, fader and
// readout blocks name: labelers (value to readout or scale text) and text
// converters (typed text to value). Gains are linear amplitude ratios shown
// in decibels, pans run from 0 (left) to 1 (right), times are seconds,
// frequencies hertz. Every labeler writes a C string of at most length
// bytes (the room the caller gives, less the NUL; 255 when length comes in
// as 0 or less) and answers its length in length. The reference arguments
// are not used. Two sets: the global one, whose minus infinity is written
// in UTF-8 ("- ∞") and read in UTF-8 or Mac Roman ("- " or "-" and byte
// 0xB0), and the console set of kdx_console_text, which writes and reads
// only the Mac Roman form. Both read numbers alike: the number the text
// starts with (as atof, decimal forms only), scaled by the first letter
// after it: 'k' or 'K' x 1000, 'm' / 1000, 'M' x 1000000 ("2kk" is 2000).
// Pure functions; any thread.
#pragma once

// "%.1f" of the value.
void _linValueHelper(void* reference, double value, char* text, long& length);
void _pgaValueHelper(void* reference, double value, char* text, long& length);
// "%.2f" of the value.
void _bwValueHelper(void* reference, double value, char* text, long& length);
// "%.1f" of value x 1000.
void _msValueHelper(void* reference, double value, char* text, long& length);
// 0: "- ∞" (5 bytes); otherwise "%.1f" of 20 log10(value).
void _logValueHelper(void* reference, double value, char* text, long& length);
// 0: "- ∞"; otherwise "%.0f" of 20 log10(value).
void _logLabelsHelper(void* reference, double value, char* text, long& length);
// Below 0.5 "L%.1f" of (0.5 - value) x 200, above "R%.1f" of
// (value - 0.5) x 200, exactly 0.5 "-0-".
void _panValueHelper(void* reference, double value, char* text, long& length);
// Below 10 "%.2f:1", below 100 "%.1f:1", otherwise "%.0f:1".
void _ratioValueHelper(void* reference, double value, char* text, long& length);
// A time: below 0 "Auto"; below 0.001 s "%.4g" of the microseconds and the
// micro sign as the one byte 0xB5 (Mac Roman); otherwise "%.3g" of the
// milliseconds.
void _microsValueHelper(void* reference, double value, char* text, long& length);
// A sample count, "%.0f" ("0" for minus zero).
void _sampValueHelper(void* reference, double value, char* text, long& length);
// A frequency: from 10000 "%.1fk" of the kilohertz, from 1000 "%.2fk",
// below "%.0f".
void _freqValueHelper(void* reference, double value, char* text, long& length);

// The number the text starts with, scaled (so "20 ms" is 0.02 and
// "1.5kHz" 1500). Minus infinity in either encoding gives minus infinity;
// no number gives 0.
double _freqTextConverter(void* reference, char* text);
// The number as _freqTextConverter reads it (a ratio's ":1" is ignored).
double _sampTextConverter(void* reference, char* text);
double _ratioTextConverter(void* reference, char* text);
// Decibels to a linear gain: 10^(_freqTextConverter / 20).
double _logTextConverter(void* reference, char* text);
// Milliseconds to seconds: the number as typed, / 1000. A unit "ms" or
// "s" after it is a unit, not a scale.
double _msTextConverter(void* reference, char* text);
// "L..." / "l...": 0.5 - n / 200; "R..." / "r...": 0.5 + n / 200;
// otherwise 0.5 + n / 200.
double _panTextConverter(void* reference, char* text);

// The console's set: the same arithmetic, minus infinity only as Mac Roman
// bytes (hyphen, space, 0xB0 written; that or hyphen and 0xB0 read), and
// every ratio "%.1f:1".
namespace kdx_console_text {
double _freqTextConverter(void* reference, char* text);
double _logTextConverter(void* reference, char* text);
double _msTextConverter(void* reference, char* text);
double _ratioTextConverter(void* reference, char* text);
void _logLabelsHelper(void* reference, double value, char* text, long& length);
void _logValueHelper(void* reference, double value, char* text, long& length);
void _ratioValueHelper(void* reference, double value, char* text, long& length);
void _msValueHelper(void* reference, double value, char* text, long& length);
void _bwValueHelper(void* reference, double value, char* text, long& length);
}  // namespace kdx_console_text
