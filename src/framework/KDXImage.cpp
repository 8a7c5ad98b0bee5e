/*
 * Loads PNG images from the bundle and draws them through Quartz into the current QuickDraw port.
 * Both classes own the images they load and release them on destruction. Their drawing goes
 * through one helper, which converts the coordinates and skips a null image, so an object whose
 * loading failed draws nothing.
 */
#include "framework/KDXImage.h"

#include "framework/KDXString.h"
#include "framework/KDXSwitchBuffers.h"
#include "platform/cf/CFDictionary.h"

namespace {

CFStringRef StringOf(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

// Draws into QuickDraw rectangle r of the current port, clipped to clip.
void DrawInto(CGImageRef image, const KDXRect& r, const KDXRect& clip) {
  if (image == nullptr || r.IsEmpty()) return;
  GrafPtr port = nullptr;
  GetPort(&port);
  CGContextRef context = nullptr;
  if (QDBeginCGContext(port, &context) != noErr) return;
  Rect bounds;
  GetPortBounds(port, &bounds);
  // QuickDraw's y grows downwards and Quartz's upwards from the port's bottom edge, so a
  // rectangle's origin is its bottom: with port bounds 0 to 200, a rectangle from 30 to 50 gets y
  // 150 and height 20. The clip must precede the drawing.
  CGContextClipToRect(context,
                      CGRectMake(clip.left - bounds.left, bounds.bottom - clip.bottom, clip.Width(), clip.Height()));
  CGContextDrawImage(context, CGRectMake(r.left - bounds.left, bounds.bottom - r.bottom, r.Width(), r.Height()),
                     image);
  QDEndCGContext(port, &context);
}

}  // namespace

KDXImage::KDXImage(const KDXString& name) {
  CFStringRef cfName = CFStringRef(name);
  fImage = kdx::LoadPNG(cfName);
  if (cfName != nullptr) CFRelease(cfName);
  fBounds = KDXRect(0, 0, SInt32(CGImageGetWidth(fImage)), SInt32(CGImageGetHeight(fImage)));
}

KDXImage::~KDXImage() { CGImageRelease(fImage); }

void KDXImage::Draw(const KDXRect& r, const KDXRect& clip) { DrawInto(fImage, r, clip); }

KDXExtensibleHorizontalObjectCG::KDXExtensibleHorizontalObjectCG(const KDXString& name) {
  CFDictionaryRef dict = kdx::LoadDictionary(name);
  if (dict == nullptr) return;
  auto image = [dict](const char* key) {
    CFStringRef k = StringOf(key);
    // The dictionary keeps ownership of the value it returns, so only the key is released here.
    CGImageRef i = kdx::LoadPNG(static_cast<CFStringRef>(CFDictionaryGetValue(dict, k)));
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
  CFRelease(dict);
}

KDXExtensibleHorizontalObjectCG::~KDXExtensibleHorizontalObjectCG() {
  CGImageRelease(fLeft);
  CGImageRelease(fRight);
  CGImageRelease(fMiddle);
}

void KDXExtensibleHorizontalObjectCG::Draw(KDXRect& r) {
  if (fLeft == nullptr || fRight == nullptr) return;
  // KDXRect takes top, left, right, bottom. For r from 10 to 110 with caps 8 and 12 wide, the left
  // cap covers 10 to 18, the right 98 to 110 and the middle 18 to 98.
  DrawInto(fLeft, KDXRect(r.top, r.left, r.left + fLeftWidth, r.bottom), r);
  DrawInto(fRight, KDXRect(r.top, r.right - fRightWidth, r.right, r.bottom), r);
  DrawInto(fMiddle, KDXRect(r.top, r.left + fLeftWidth, r.right - fRightWidth, r.bottom), r);
}

void KDXExtensibleHorizontalObjectCG::QueryBounds(KDXRect& r) {
  r = KDXRect(0, 0, fLeftWidth + fRightWidth + fMiddleWidth, fHeight);
}
