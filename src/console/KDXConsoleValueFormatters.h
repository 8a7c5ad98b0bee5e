// The value formatters the console's knob and fader blocks name: labelers
// (value to readout or scale text) and text converters (typed text to
// value). Gains are linear amplitude ratios shown in decibels, pans run
// from 0 (left) to 1 (right), times are seconds shown in milliseconds.
// Every labeler writes a C string of at most length bytes (the room the
// caller gives, less the NUL; 255 when length comes in as 0 or less) and
// answers its length in length. The reference arguments are not used.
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

// The number the text starts with, scaled by the first letter after it:
// 'k' or 'K' x 1000, 'm' / 1000, 'M' x 1000000 (so "20 ms" is 0.02 and
// "1.5kHz" 1500). "- ∞" and "-∞" give minus infinity; no number gives 0.
double _freqTextConverter(void* reference, char* text);
// Decibels to a linear gain: 10^(_freqTextConverter / 20).
double _logTextConverter(void* reference, char* text);
// Milliseconds to seconds: the number as typed, / 1000. A unit "ms" or
// "s" after it is a unit, not a scale.
double _msTextConverter(void* reference, char* text);
// "L..." / "l...": 0.5 - n / 200; "R..." / "r...": 0.5 + n / 200;
// otherwise 0.5 + n / 200.
double _panTextConverter(void* reference, char* text);
