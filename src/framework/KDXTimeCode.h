// A time position split into hours, minutes, seconds, frames and samples
// for a frame rate and a sample rate, editable field by field with carries
// into the next field, and printable in eight text formats. A value type;
// one thread at a time. Also doubletime(), the seconds since start-up.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXString;

enum KDXTimeFormat : SInt32 {
  kKDXTimeFormatFramesAndSamples = 0,  // "01:02:05.15|0000"
  kKDXTimeFormatMicroseconds = 1,      // "01:02:05.500000"
  kKDXTimeFormatSeconds = 2,           // "003725.500000"
  kKDXTimeFormatSamples = 3,           // "000178824000"
  kKDXTimeFormatFrames = 4,            // "01:02:05.15"
  kKDXTimeFormatWholeSeconds = 5,      // "01:02:05"
  kKDXTimeFormatMilliseconds = 6,      // "01:02:05.500"
  kKDXTimeFormatCompact = 7,           // "0010205500", without separators
};

class KDXTimeCode {
 public:
  // A sample rate of 0 means 44100; a frame rate below 1 frame a second
  // means 30 (the rate the console uses), since the carries divide by it.
  // value is stored and not used.
  KDXTimeCode(float time, float frameRate, float sampleRate, long value);

  SInt32 QueryHours() const { return fHours; }
  SInt32 QueryMinutes() const { return fMinutes; }
  SInt32 QuerySeconds() const { return fSeconds; }
  SInt32 QueryFrames() const { return fFrames; }
  SInt32 QuerySamples() const { return fSamples; }
  float QuerySampleRate() const { return fSampleRate; }
  // 64 bits: 99 hours pass the 32-bit range at any sample rate.
  SInt64 QuerySampleOffset() const { return fSampleOffset; }
  // The base time plus the sample offset, in seconds.
  operator float() const { return float(double(fTime) + double(fSampleOffset) / fSampleRate); }

  // Each keeps the fields in range by carrying, and adds the change to
  // the sample offset. Hours wrap at 100.
  void SetHours(SInt32 h);
  void SetMinutes(SInt32 m);
  void SetSeconds(SInt32 s);
  void SetFrames(SInt32 f);
  void SetSamples(SInt64 n);
  void SetSampleOffset(SInt64 offset);
  // Moves to t seconds and makes the time code valid.
  KDXTimeCode& operator=(float t);

  void MakeInvalid() { fValid = false; }
  void RecalcTime() {}

  // The text of a format (dashes while invalid); a format past 7 leaves
  // text unchanged.
  void QueryTextFullyQualified(KDXTimeFormat format, KDXString& text) const;
  void QueryTextFullyQualified(KDXString& text) const;

 private:
  void Split();
  SInt32 SamplesPerFrame() const;

  SInt8 fHours = 0;
  SInt8 fMinutes = 0;
  SInt8 fSeconds = 0;
  SInt8 fFrames = 0;
  SInt32 fSamples = 0;
  float fSampleRate;
  float fFrameRate;
  float fTime;
  SInt64 fSampleOffset = 0;
  bool fValid = true;
  SInt32 fFormat = kKDXTimeFormatFramesAndSamples;
};

// Seconds since static initialisation, on the system's one clock.
float doubletime();
