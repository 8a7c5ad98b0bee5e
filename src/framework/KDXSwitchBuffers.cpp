/*
 * Draws the looks of a push switch from one of two image sources and reads the switch's resource
 * form. The CG set finds its images through a property list and scales each into a rectangle of
 * the current port, while the QD set passes the work on to its four buffers. The two sets number
 * some looks differently, so an image index has meaning only within its own class.
 * KDXSwitchResource registers the byte flipper before it locks its data, then points its lists
 * straight into the locked block.
 */
#include "framework/KDXSwitchBuffers.h"

#include <cstring>

#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "platform/carbon/CoreEndian.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

namespace {

// The caller owns the result and has to release it.
CFStringRef StringOf(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

}  // namespace

namespace kdx {

CGImageRef LoadImageResource(CFURLRef url) {
  if (url == nullptr) return nullptr;
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  if (provider == nullptr) return nullptr;
  CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

CGImageRef LoadPNG(CFStringRef name, CFStringRef subdir) {
  // KDXSwitchBuffersCG passes raw array elements cast to CFStringRef, so the type is checked
  // before the name is used.
  if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) return nullptr;
  CFStringRef png = StringOf("png");
  CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), name, png, subdir);
  CFRelease(png);
  CGImageRef image = LoadImageResource(url);
  if (url != nullptr) CFRelease(url);
  return image;
}

CFDictionaryRef LoadDictionary(const KDXString& name) {
  CFStringRef cfName = CFStringRef(name);
  if (cfName == nullptr) return nullptr;
  CFStringRef type = StringOf("plist");
  CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), cfName, type, nullptr);
  CFRelease(type);
  // The conversion above hands over a reference, which is given back once the URL has been built.
  CFRelease(cfName);
  if (url == nullptr) return nullptr;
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
  // A property list may have an array or a string at its root; such a root is released here, so
  // the cast below sees only a dictionary or null.
  if (list != nullptr && CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    CFRelease(list);
    list = nullptr;
  }
  return static_cast<CFDictionaryRef>(list);
}

}  // namespace kdx

namespace {

// A value of the wrong CF type reads like a missing key. The result is borrowed from dict and must
// not be used after dict is released.
template <class T>
T ValueOf(CFDictionaryRef dict, const char* key, CFTypeID type) {
  CFStringRef k = StringOf(key);
  CFTypeRef v = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return v != nullptr && CFGetTypeID(v) == type ? static_cast<T>(v) : nullptr;
}

// Leaves out untouched when the element is not a number. The caller checks the array's length
// first, since the index is not checked here.
bool Int32At(CFArrayRef array, CFIndex i, SInt32& out) {
  CFTypeRef v = CFArrayGetValueAtIndex(array, i);
  if (v == nullptr || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &out);
  return true;
}

// 'Swtc' is whole 32-bit words.
OSStatus FlipSwitch(OSType, OSType, SInt16, void* data, ByteCount size, Boolean, void*) {
  auto* bytes = static_cast<UInt8*>(data);
  // Bytes that do not fill a word stay as they are: with size 10 the words at 0 and 4 are swapped
  // and bytes 8 and 9 are left.
  for (ByteCount i = 0; i + 4 <= size; i += 4) {
    UInt32 w;
    std::memcpy(&w, bytes + i, 4);
    w = EndianU32_BtoN(w);
    std::memcpy(bytes + i, &w, 4);
  }
  return noErr;
}

// Set only by a successful install, so a failed one is tried again with the next resource.
bool sSwitchFlipperInstalled = false;

}  // namespace

KDXSwitchBuffersQD::KDXSwitchBuffersQD(std::unique_ptr<KDXSwitchImageBuffer> buffers[4], const KDXPoint& hotSpot)
    : fHotSpot(hotSpot) {
  // Ownership moves into the set; the caller's four pointers are null afterwards.
  for (int i = 0; i < 4; ++i) fBuffers[i] = std::move(buffers[i]);
}

void KDXSwitchBuffersQD::FlushNthImageAt(SInt32 n, KDXRect& r) {
  if (n < 0 || n > 3 || fBuffers[n] == nullptr) return;
  // Retargeted for each flush, because the current port may have changed since the last one.
  fBuffers[n]->TargetCurrentPort();
  fBuffers[n]->FlushAt(r);
}

void KDXSwitchBuffersQD::QueryBounds(KDXRect& r) {
  if (fBuffers[0] != nullptr)
    fBuffers[0]->QueryBounds(r);
  else
    r = KDXRect();
}

KDXSwitchBuffersCG::KDXSwitchBuffersCG(const KDXString& name) {
  CFDictionaryRef dict = kdx::LoadDictionary(name);
  if (dict == nullptr) return;
  CFArrayRef states = ValueOf<CFArrayRef>(dict, "states", CFArrayGetTypeID());
  CFStringRef subdir = ValueOf<CFStringRef>(dict, "subdir", CFStringGetTypeID());
  if (states != nullptr && CFArrayGetCount(states) > 0) {
    fImageCount = SInt32(CFArrayGetCount(states));
    fImages = new CGImageRef[size_t(fImageCount)]();
    // A state that is not a string or has no file leaves a null slot, which keeps the later images
    // at their own index.
    for (SInt32 i = 0; i < fImageCount; ++i)
      fImages[i] = kdx::LoadPNG(static_cast<CFStringRef>(CFArrayGetValueAtIndex(states, i)), subdir);
  }
  CFStringRef decoration = ValueOf<CFStringRef>(dict, "decoration", CFStringGetTypeID());
  if (decoration != nullptr) fDecoration = kdx::LoadPNG(decoration);
  CGImageRef first = QueryNthImage(0);
  const SInt32 width = SInt32(CGImageGetWidth(first)), height = SInt32(CGImageGetHeight(first));
  fBounds = KDXRect(0, 0, width, height);
  // The centre is the default, (20, 15) for a 41 by 30 image, and stands unless both hotspot
  // numbers can be read.
  fHotSpotH = width / 2;
  fHotSpotV = height / 2;
  CFArrayRef hot = ValueOf<CFArrayRef>(dict, "hotspot", CFArrayGetTypeID());
  SInt32 h = 0, v = 0;
  if (hot != nullptr && CFArrayGetCount(hot) >= 2 && Int32At(hot, 0, h) && Int32At(hot, 1, v)) {
    fHotSpotH = h;
    fHotSpotV = v;
  }
  // Released last, because states, subdir, decoration and hot are all borrowed from dict.
  CFRelease(dict);
}

KDXSwitchBuffersCG::~KDXSwitchBuffersCG() {
  for (SInt32 i = 0; i < fImageCount; ++i) CGImageRelease(fImages[i]);
  delete[] fImages;
  CGImageRelease(fDecoration);
}

void KDXSwitchBuffersCG::FlushImageAt(CGImageRef image, const KDXRect& r) {
  if (image == nullptr) return;
  GrafPtr port = nullptr;
  GetPort(&port);
  CGContextRef context = nullptr;
  if (QDBeginCGContext(port, &context) != noErr) return;
  Rect bounds;
  GetPortBounds(port, &bounds);
  // The context's y runs up from the port's bottom: r lands where QuickDraw sees it.
  const CGRect where = CGRectMake(r.left - bounds.left, bounds.bottom - r.bottom, r.Width(), r.Height());
  // In a port from 0 to 400, an r from 100 to 120 gets y = 400 - 120 = 280 and height 20.
  CGContextDrawImage(context, where, image);
  // Drawn second so that it lies over the state image, stretched to the same rectangle.
  if (fDecoration != nullptr) CGContextDrawImage(context, where, fDecoration);
  QDEndCGContext(port, &context);
}

void KDXSwitchBuffersCG::FlushNthImageAt(SInt32 n, KDXRect& r) {
  if (n >= 0 && n < fImageCount) FlushImageAt(fImages[n], r);
}

void KDXSwitchBuffersCG::FlushUpOffAt(KDXRect& r) {
  if (fImageCount > 0) FlushImageAt(fImages[0], r);
}

void KDXSwitchBuffersCG::FlushDownOffAt(KDXRect& r) {
  if (fImageCount > 1)
    FlushImageAt(fImages[1], r);
  else
    FlushUpOffAt(r);
}

void KDXSwitchBuffersCG::FlushUpOnAt(KDXRect& r) {
  if (fImageCount > 2)
    FlushImageAt(fImages[2], r);
  else
    FlushUpOffAt(r);
}

void KDXSwitchBuffersCG::FlushDownOnAt(KDXRect& r) {
  if (fImageCount > 3)
    FlushImageAt(fImages[3], r);
  else
    FlushUpOffAt(r);
}

KDXSwitchResource::KDXSwitchResource(ResID id) : KDXAbstractResource('Swtc', id) {
  if (!sSwitchFlipperInstalled)
    sSwitchFlipperInstalled =
        CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, 'Swtc', FlipSwitch, nullptr) == noErr;
  Lock();
  if (!IsLoaded()) return;
  const size_t words = size_t(GetHandleSize(fResource)) / 4;
  const UInt32* w = reinterpret_cast<const UInt32*>(*fResource);
  // Each count is bounded by the words left; a resource that claims more is malformed.
  size_t at = 0;
  // Reads the count at the cursor and steps past its entries. Dividing the words left avoids an
  // overflow in n * perEntry: with 10 words and at = 3, pairs allow (10 - 3) / 2 = 3 entries, so a
  // count of 4 fails.
  auto count = [&](size_t perEntry, UInt32& n, const UInt32*& list) {
    if (at >= words) return false;
    n = w[at++];
    if (n > (words - at) / perEntry) return false;
    list = n > 0 ? w + at : nullptr;
    at += size_t(n) * perEntry;
    return true;
  };
  if (words < 2) return;
  const KDXPoint hot{SInt32(w[0]), SInt32(w[1])};
  at = 2;
  // The lists lie one after another, so the calls must keep this order; && stops at the first bad
  // count.
  if (count(2, fCountA, fListA) && count(1, fCountB, fListB) && count(1, fCountC, fListC)) {
    fHotSpot = hot;
    return;
  }
  // An earlier list may already have been accepted, so all are cleared: the resource is used whole
  // or not at all.
  fCountA = fCountB = fCountC = 0;
  fListA = fListB = fListC = nullptr;
}

SInt16 KDXSwitchResource::QueryNthPreferredMaskId(long n) const {
  // An index equal to the entry count is past the entries too.
  if (n < 0 || n >= long(fCountA)) return 0;
  SInt32 shadows = 1;
  QueryPreferenceDefault<SInt32>('use ', shadows, 1, 'shdw');
  const UInt32 count = shadows != 0 ? fCountB : fCountC;
  const UInt32* list = shadows != 0 ? fListB : fListC;
  // A table shorter than the entries has no mask for the rest.
  if (n >= long(count)) return 0;
  // The upper half of the word is dropped: 0x00010080 gives 128, and 0x0000FF80 gives -128 as a
  // signed id.
  return SInt16(UInt16(list[n] & 0xFFFF));
}
