/*
 * Measures and draws one line of text in the current port, through the text engine when the bytes
 * are UTF-8 and through plain QuickDraw when they are not. The overloads form a chain: a KDXString
 * hands its storage to the byte version, which makes a temporary CFString for the CFString
 * version. Both directions share their layout flags, so that a measured width can match the drawn
 * one.
 */
#include "framework/KDXText.h"

#include <string>

#include "framework/KDXString.h"
#include "platform/carbon/MacTextEditor.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/TextState.h"

namespace {
// QuickDraw byte counts are 16-bit.
constexpr long kMaxByteRun = 32767;
// Longer runs are cut short: 40000 becomes 32767, where a bare cast would turn negative.
SInt16 ByteRun(long length) { return SInt16(length > kMaxByteRun ? kMaxByteRun : length); }

// Flushness, justification, font fallback, no wrapping.
constexpr UInt32 kDrawTags = kTXNSetFlushnessMask | kTXNSetJustificationMask | kTXNUseFontFallBackMask |
                             kTXNDontWrapTextMask;
static_assert(kDrawTags == 519);
constexpr UInt32 kMeasureTags = kDrawTags | kTXNDontDrawTextMask;
static_assert(kMeasureTags == 583);

// A CFString of the bytes when they are UTF-8, else null.
CFStringRef UTF8String(const char* text, long length) {
  if (!vxo::cf::IsValidUTF8(text, size_t(length))) return nullptr;
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text), CFIndex(length),
                                 kCFStringEncodingUTF8, false);
}
}  // namespace

SInt32 KDXTextWidth(CFStringRef text) {
  if (text == nullptr) return 0;
  // The box goes in inverted; the engine writes the extent of the text back into it, and the width
  // is read from there.
  Rect box{0, 0, -1, -1};
  TXNTextBoxOptionsData options{kMeasureTags, 0, 0, 0, nullptr};
  TXNDrawCFStringTextBox(text, &box, nullptr, &options);
  return SInt32(box.right) - box.left;
}

SInt32 KDXTextWidth(const void* bytes, short offset, long length) {
  if (bytes == nullptr || length <= 0 || offset < 0) return 0;
  const char* text = static_cast<const char*>(bytes) + offset;
  CFStringRef s = UTF8String(text, length);
  if (s == nullptr) return TextWidth(text, 0, ByteRun(length));
  SInt32 width = KDXTextWidth(s);
  CFRelease(s);
  return width;
}

SInt32 KDXTextWidth(const KDXString& text) {
  if (text.GetStorage() == nullptr || text.GetLength() == 0) return 0;
  return KDXTextWidth(text.GetStorage(), 0, long(text.GetLength()));
}

void KDXDrawText(CFStringRef text) {
  if (text == nullptr) return;
  Point pen;
  GetPen(&pen);
  FontInfo info;
  GetFontInfo(&info);
  // Puts the baseline on the pen: with pen.v 100, ascent 12 and descent 3 the box runs from 88 to
  // 103.
  Rect box{SInt16(pen.v - info.ascent), pen.h, SInt16(pen.v + info.descent), 32767};
  TXNTextBoxOptionsData options{kDrawTags, 0, 0, 0, nullptr};
  TXNDrawCFStringTextBox(text, &box, nullptr, &options);
  // The advance comes from the box as the engine left it, without a second measurement.
  Move(SInt16(box.right - box.left), 0);
}

void KDXDrawText(const void* bytes, short offset, long length) {
  if (bytes == nullptr || length <= 0 || offset < 0) return;
  const char* text = static_cast<const char*>(bytes) + offset;
  CFStringRef s = UTF8String(text, length);
  // QuickDraw's DrawText moves the pen itself, so this path needs no Move.
  if (s == nullptr) return DrawText(text, 0, ByteRun(length));
  KDXDrawText(s);
  CFRelease(s);
}

void KDXDrawText(const KDXString& text) {
  if (text.GetStorage() == nullptr || text.GetLength() == 0) return;
  KDXDrawText(text.GetStorage(), 0, long(text.GetLength()));
}

void KDXInitTextRendering() { TXNInitTextension(); }
