#include "framework/KDXText.h"

#include <string>

#include "framework/KDXString.h"
#include "platform/carbon/TextState.h"

namespace {
// QuickDraw byte counts are 16-bit.
constexpr long kMaxByteRun = 32767;
SInt16 ByteRun(long length) { return SInt16(length > kMaxByteRun ? kMaxByteRun : length); }
}  // namespace

SInt32 KDXTextWidth(CFStringRef text) {
  if (text == nullptr) return 0;
  std::string utf8 = vxo::cf::UTF8Of(text);
  return vxo::carbon::MeasureUTF8(utf8.data(), utf8.size());
}

SInt32 KDXTextWidth(const void* bytes, short offset, long length) {
  if (bytes == nullptr || length <= 0 || offset < 0) return 0;
  const char* text = static_cast<const char*>(bytes) + offset;
  if (vxo::cf::IsValidUTF8(text, size_t(length))) return vxo::carbon::MeasureUTF8(text, size_t(length));
  return TextWidth(text, 0, ByteRun(length));
}

SInt32 KDXTextWidth(const KDXString& text) {
  if (text.GetStorage() == nullptr || text.GetLength() == 0) return 0;
  return KDXTextWidth(text.GetStorage(), 0, long(text.GetLength()));
}

void KDXDrawText(CFStringRef text) {
  if (text == nullptr) return;
  std::string utf8 = vxo::cf::UTF8Of(text);
  vxo::carbon::DrawUTF8(utf8.data(), utf8.size());
}

void KDXDrawText(const void* bytes, short offset, long length) {
  if (bytes == nullptr || length <= 0 || offset < 0) return;
  const char* text = static_cast<const char*>(bytes) + offset;
  if (vxo::cf::IsValidUTF8(text, size_t(length))) {
    vxo::carbon::DrawUTF8(text, size_t(length));
  } else {
    DrawText(text, 0, ByteRun(length));
  }
}

void KDXDrawText(const KDXString& text) {
  if (text.GetStorage() == nullptr || text.GetLength() == 0) return;
  KDXDrawText(text.GetStorage(), 0, long(text.GetLength()));
}
