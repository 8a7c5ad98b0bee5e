#include "framework/KDXImage.h"

#include "framework/KDXString.h"
#include "framework/KDXSwitchBuffers.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPropertyList.h"

namespace {

CFStringRef StringOf(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

CGImageRef LoadPNG(CFStringRef name) {
  if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) return nullptr;
  CFStringRef png = StringOf("png");
  CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), name, png, nullptr);
  CFRelease(png);
  CGImageRef image = kdx::LoadImageResource(url);
  if (url != nullptr) CFRelease(url);
  return image;
}

// Draws into QuickDraw rectangle r of the current port, clipped to clip.
void DrawInto(CGImageRef image, const KDXRect& r, const KDXRect& clip) {
  if (image == nullptr || r.IsEmpty()) return;
  GrafPtr port = nullptr;
  GetPort(&port);
  CGContextRef context = nullptr;
  if (QDBeginCGContext(port, &context) != noErr) return;
  Rect bounds;
  GetPortBounds(port, &bounds);
  CGContextClipToRect(context,
                      CGRectMake(clip.left - bounds.left, bounds.bottom - clip.bottom, clip.Width(), clip.Height()));
  CGContextDrawImage(context, CGRectMake(r.left - bounds.left, bounds.bottom - r.bottom, r.Width(), r.Height()),
                     image);
  QDEndCGContext(port, &context);
}

}  // namespace

KDXImage::KDXImage(const KDXString& name) {
  CFStringRef cfName = CFStringRef(name);
  fImage = LoadPNG(cfName);
  if (cfName != nullptr) CFRelease(cfName);
  fBounds = KDXRect(0, 0, SInt32(CGImageGetWidth(fImage)), SInt32(CGImageGetHeight(fImage)));
}

KDXImage::~KDXImage() { CGImageRelease(fImage); }

void KDXImage::Draw(const KDXRect& r, const KDXRect& clip) { DrawInto(fImage, r, clip); }

KDXExtensibleHorizontalObjectCG::KDXExtensibleHorizontalObjectCG(const KDXString& name) {
  CFStringRef cfName = CFStringRef(name);
  if (cfName == nullptr) return;
  CFStringRef type = StringOf("plist");
  CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), cfName, type, nullptr);
  CFRelease(type);
  CFRelease(cfName);
  if (url == nullptr) return;
  CFDataRef data = nullptr;
  SInt32 code = 0;
  CFTypeRef list = nullptr;
  if (CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &code)) {
    CFStringRef error = nullptr;
    list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error);
    if (error != nullptr) {
      CFShow(error);
      CFRelease(error);
    }
    CFRelease(data);
  }
  CFRelease(url);
  if (list == nullptr) return;
  if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
    auto dict = static_cast<CFDictionaryRef>(list);
    auto image = [dict](const char* key) {
      CFStringRef k = StringOf(key);
      CGImageRef i = LoadPNG(static_cast<CFStringRef>(CFDictionaryGetValue(dict, k)));
      CFRelease(k);
      return i;
    };
    fLeft = image("left");
    fRight = image("right");
    fMiddle = image("middle");
    fLeftWidth = SInt32(CGImageGetWidth(fLeft));
    fRightWidth = SInt32(CGImageGetWidth(fRight));
    fMiddleWidth = SInt32(CGImageGetWidth(fMiddle));
    fHeight = SInt32(CGImageGetHeight(fLeft));
  }
  CFRelease(list);
}

KDXExtensibleHorizontalObjectCG::~KDXExtensibleHorizontalObjectCG() {
  CGImageRelease(fLeft);
  CGImageRelease(fRight);
  CGImageRelease(fMiddle);
}

void KDXExtensibleHorizontalObjectCG::Draw(KDXRect& r) {
  if (fLeft == nullptr || fRight == nullptr) return;
  DrawInto(fLeft, KDXRect(r.top, r.left, r.left + fLeftWidth, r.bottom), r);
  DrawInto(fRight, KDXRect(r.top, r.right - fRightWidth, r.right, r.bottom), r);
  DrawInto(fMiddle, KDXRect(r.top, r.left + fLeftWidth, r.right - fRightWidth, r.bottom), r);
}

void KDXExtensibleHorizontalObjectCG::QueryBounds(KDXRect& r) {
  r = KDXRect(0, 0, fLeftWidth + fRightWidth + fMiddleWidth, fHeight);
}
