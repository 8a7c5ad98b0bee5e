/*
 * Keeps a time as a base in seconds plus a signed sample offset, with split fields beside them for
 * editing and display. Split derives the fields from the base; each setter carries into the next
 * larger unit through that unit's own setter, and each level adds only its own change to the
 * offset. Fields and offset have to change together, because the float conversion reads only the
 * base and the offset, while the text is built from the fields.
 */
#include "framework/KDXTimeCode.h"

#include <cstdio>

#include "framework/KDXString.h"
#include "platform/core/Clock.h"

namespace {

constexpr float kDefaultSampleRate = 44100.0f;
constexpr float kDefaultFrameRate = 30.0f;

// The zero point of doubletime(), taken when the program loads.
const uint64_t gBaseNs = vxo::clock::Now();

// Each change of the offset is computed in single precision and truncated.
SInt64 Samples(float f) { return SInt64(f); }

// Brings h into 0 to 99: 103 gives 3 and -1 gives 99.
SInt32 WrapHours(SInt32 h) {
  if (h > 99) h %= 100;
  while (h < 0) h += 100;
  return h;
}

const char* const kInvalidTexts[8] = {"--:--:--.--|----", "--:--:--.------", "------.------", "------------",
                                      "--:--:--.--",      "--:--:--",        "--:--:--.---",  "----------"};

}  // namespace

float doubletime() { return float(double(vxo::clock::Now() - gBaseNs) * 1e-9); }

KDXTimeCode::KDXTimeCode(float time, float frameRate, float sampleRate, long /*value*/)
    : fSampleRate(sampleRate == 0 ? kDefaultSampleRate : sampleRate),
      fFrameRate(frameRate < 1 ? kDefaultFrameRate : frameRate),
      fTime(time) {
  Split();
}

// For 3725.5 s at 30 frames, w is 3725, giving 1 h, 2 min and 5 s, and the 0.5 left over gives
// frame 15 and no samples. The offset returns to zero because the fields now describe the base
// time alone.
void KDXTimeCode::Split() {
  fSampleOffset = 0;
  SInt32 w = SInt32(fTime);
  float fraction = fTime - float(w);
  fHours = SInt8(w / 3600);
  fMinutes = SInt8((w / 60) % 60);
  fSeconds = SInt8(w % 60);
  fFrames = SInt8(SInt32(fraction * fFrameRate) % SInt32(fFrameRate));
  fSamples = SInt32((fraction - float(fFrames) / fFrameRate) * fSampleRate);
}

SInt32 KDXTimeCode::SamplesPerFrame() const {
  SInt32 p = SInt32(fSampleRate / fFrameRate);
  return p < 1 ? 1 : p;  // a rate below one sample a frame would divide by 0
}

void KDXTimeCode::SetHours(SInt32 h) {
  h = WrapHours(h);
  // h is already wrapped here, so going from 99 to 100 moves the offset back by 99 hours.
  fSampleOffset += Samples(float(h - fHours) * 3600.0f * fSampleRate);
  fHours = SInt8(h);
}

void KDXTimeCode::SetMinutes(SInt32 m) {
  const SInt32 old = fMinutes;
  // Setting 70 at minute 50 first adds an hour through SetHours, then 10 - 50 = -40 minutes below,
  // a net 20 minutes.
  if (m > 59) {
    SetHours(fHours + m / 60);
    m %= 60;
  }
  while (m < 0) {
    SetHours(fHours - 1);
    m += 60;
  }
  fSampleOffset += Samples(float(m - old) * 60.0f * fSampleRate);
  fMinutes = SInt8(m);
}

void KDXTimeCode::SetSeconds(SInt32 s) {
  const SInt32 old = fSeconds;
  if (s > 59) {
    SetMinutes(fMinutes + s / 60);
    s %= 60;
  }
  while (s < 0) {
    s += 60;
    SetMinutes(fMinutes - 1);
  }
  fSampleOffset += Samples(float(s - old) * fSampleRate);
  fSeconds = SInt8(s);
}

void KDXTimeCode::SetFrames(SInt32 f) {
  const SInt32 old = fFrames;
  if (float(f) >= fFrameRate) {
    SetSeconds(SInt32(float(fSeconds) + float(f) / fFrameRate));
    // The constructor keeps the rate at 1 or more, so this never divides by zero.
    f %= SInt32(fFrameRate);
  }
  while (f < 0) {
    SetSeconds(fSeconds - 1);
    f = SInt32(float(f) + fFrameRate);
  }
  fSampleOffset += Samples(float(f - old) * fSampleRate / fFrameRate);
  fFrames = SInt8(f);
}

void KDXTimeCode::SetSamples(SInt64 n) {
  const SInt32 old = fSamples;
  const SInt64 p = SamplesPerFrame();
  // At 44100 samples and 30 frames p is 1470, so n = 3000 carries 2 frames and leaves 60 samples.
  if (n >= p) {
    SetFrames(SInt32(fFrames + n / p));
    n %= p;
  }
  while (n < 0) {
    n += p;
    SetFrames(fFrames - 1);
  }
  fSampleOffset += n - old;
  fSamples = SInt32(n);
}

void KDXTimeCode::SetSampleOffset(SInt64 offset) {
  Split();
  // SetSamples takes a new field value, not a step, so the samples left by Split are added in.
  SetSamples(offset + fSamples);
  fSampleOffset = offset;  // replaces what the carries added
}

KDXTimeCode& KDXTimeCode::operator=(float t) {
  // The base time stays as it is; only the distance from it is stored, truncated to whole samples.
  SetSampleOffset(SInt64((t - fTime) * fSampleRate));
  fValid = true;
  return *this;
}

void KDXTimeCode::QueryTextFullyQualified(KDXTimeFormat format, KDXString& text) const {
  if (format < 0 || format > kKDXTimeFormatCompact) return;
  if (!fValid) {
    text = kInvalidTexts[format];
    return;
  }
  const int h = fHours, m = fMinutes, s = fSeconds, fr = fFrames;
  // Frame 15 of 30 with 0 samples gives 0.5, thus 500000 micros and 500 millis.
  const float fraction = float(fr) / fFrameRate + float(fSamples) / fSampleRate;
  const int micros = int(fraction * 1000000.0f);
  const int millis = int(fraction * 1000.0f);
  const int whole = h * 3600 + m * 60 + s;
  char buffer[64];
  switch (format) {
    case kKDXTimeFormatFramesAndSamples:
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d|%04d", h, m, s, fr, int(fSamples));
      break;
    case kKDXTimeFormatMicroseconds:
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%06d", h, m, s, micros);
      break;
    case kKDXTimeFormatSeconds:
      std::snprintf(buffer, sizeof buffer, "%06d.%06d", whole, micros);
      break;
    case kKDXTimeFormatSamples: {
      float position = (float(whole) + float(fr) / fFrameRate) * fSampleRate + float(fSamples);
      // 64 bits: 99 hours at 192 kHz pass the 32-bit range.
      std::snprintf(buffer, sizeof buffer, "%.12lld", (long long)(position));
      break;
    }
    case kKDXTimeFormatFrames:
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d", h, m, s, fr);
      break;
    case kKDXTimeFormatWholeSeconds:
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
      break;
    case kKDXTimeFormatMilliseconds:
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", h, m, s, millis);
      break;
    case kKDXTimeFormatCompact:
      std::snprintf(buffer, sizeof buffer, "%03d%02d%02d%03d", h, m, s, millis);
      break;
  }
  text = buffer;
}

void KDXTimeCode::QueryTextFullyQualified(KDXString& text) const {
  QueryTextFullyQualified(KDXTimeFormat(fFormat), text);
}
