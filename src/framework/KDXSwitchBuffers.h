// Switch image sets: the pictures of a two-state push control in its four
// looks (up or down, off or on), flushed into a control's rectangle in the
// current port. A set is shared by all controls of one kind and counted by
// subscription. KDXSwitchBuffersQD holds four alpha backing pixmaps;
// KDXSwitchBuffersCG loads PNG images named by a property list of the
// application bundle. KDXSwitchResource reads a 'Swtc' resource. Main thread.
#pragma once

#include <memory>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXResource.h"
#include "platform/carbon/CGContext.h"
#include "platform/cf/CFDictionary.h"

class KDXString;

class KDXSwitchBuffers {
 public:
  virtual ~KDXSwitchBuffers() = default;
  virtual SInt32 QueryNumberOfImages() = 0;
  virtual void FlushNthImageAt(SInt32 n, KDXRect& r) = 0;
  virtual void FlushUpOffAt(KDXRect& r) = 0;
  virtual void FlushDownOffAt(KDXRect& r) = 0;
  virtual void FlushUpOnAt(KDXRect& r) = 0;
  virtual void FlushDownOnAt(KDXRect& r) = 0;
  virtual void QueryBounds(KDXRect& r) = 0;
  virtual KDXPoint QueryHotSpot() = 0;

  void SubscribeTo() { ++fSubscribers; }
  // True when the last subscriber left: the caller then deletes the set.
  bool UnsubscribeFrom() { return --fSubscribers == 0; }

 protected:
  SInt32 fSubscribers = 0;
};

class KDXSwitchBuffersQD : public KDXSwitchBuffers {
 public:
  // The four looks in buffer order: up-off 0, down-on 1, up-on 2, down-off 3;
  // each an alpha backing pixmap of the look's picture and mask.
  KDXSwitchBuffersQD(std::unique_ptr<KDXSwitchImageBuffer> buffers[4], const KDXPoint& hotSpot = KDXPoint());
  SInt32 QueryNumberOfImages() override { return 4; }
  // n from 0 to 3; nothing for other n.
  void FlushNthImageAt(SInt32 n, KDXRect& r) override;
  void FlushUpOffAt(KDXRect& r) override { FlushNthImageAt(0, r); }
  void FlushDownOnAt(KDXRect& r) override { FlushNthImageAt(1, r); }
  void FlushUpOnAt(KDXRect& r) override { FlushNthImageAt(2, r); }
  void FlushDownOffAt(KDXRect& r) override { FlushNthImageAt(3, r); }
  void QueryBounds(KDXRect& r) override;
  KDXPoint QueryHotSpot() override { return fHotSpot; }

 private:
  std::unique_ptr<KDXSwitchImageBuffer> fBuffers[4];
  KDXPoint fHotSpot;
};

class KDXSwitchBuffersCG : public KDXSwitchBuffers {
 public:
  // From the bundle's name.plist: "states" (image names, each name.png in
  // the subdirectory "subdir"), an optional "decoration" (name.png in the
  // resources root) and an optional "hotspot" (h, v; else half the first
  // image's size). A missing or malformed list leaves the set empty.
  explicit KDXSwitchBuffersCG(const KDXString& name);
  ~KDXSwitchBuffersCG() override;
  KDXSwitchBuffersCG(const KDXSwitchBuffersCG&) = delete;
  KDXSwitchBuffersCG& operator=(const KDXSwitchBuffersCG&) = delete;

  SInt32 QueryNumberOfImages() override { return fImageCount; }
  // Image n when 0 <= n < the number of images.
  void FlushNthImageAt(SInt32 n, KDXRect& r) override;
  // Images 0 (up off), 1 (down off), 2 (up on), 3 (down on); a set with
  // fewer images shows image 0 instead.
  void FlushUpOffAt(KDXRect& r) override;
  void FlushDownOffAt(KDXRect& r) override;
  void FlushUpOnAt(KDXRect& r) override;
  void FlushDownOnAt(KDXRect& r) override;
  void QueryBounds(KDXRect& r) override { r = fBounds; }
  KDXPoint QueryHotSpot() override { return KDXPoint(fHotSpotH, fHotSpotV); }
  bool HasDecoration() const { return fDecoration != nullptr; }
  // Image n, or null (a missing file, or n out of range).
  CGImageRef QueryNthImage(SInt32 n) const { return n >= 0 && n < fImageCount ? fImages[n] : nullptr; }

 private:
  void FlushImageAt(CGImageRef image, const KDXRect& r);

  SInt32 fImageCount = 0;
  CGImageRef* fImages = nullptr;
  CGImageRef fDecoration = nullptr;
  SInt32 fHotSpotH = 0, fHotSpotV = 0;
  KDXRect fBounds;
};

// A 'Swtc' resource: hot spot (h, v), then three counted lists of 32-bit
// words (list A of pairs, lists B and C of single words), big-endian and
// swapped on load. Loaded and locked for the object's life. A missing
// resource, or one whose counts run past its end, gives zero counts and
// no lists.
class KDXSwitchResource : public KDXAbstractResource {
 public:
  explicit KDXSwitchResource(ResID id);
  KDXPoint QueryHotSpot() const { return fHotSpot; }
  UInt32 QueryCountA() const { return fCountA; }
  UInt32 QueryCountB() const { return fCountB; }
  UInt32 QueryCountC() const { return fCountC; }
  // The first word of each list inside the locked resource (null when empty).
  const UInt32* QueryListA() const { return fListA; }
  const UInt32* QueryListB() const { return fListB; }
  const UInt32* QueryListC() const { return fListC; }
  // The mask picture id of mask index n: entry n of list B (the masks with
  // shadows) while the preference 'use ' / 'shdw' (default 1) is on, else
  // of list C, as its low 16 bits; 0 for n outside the switch entries
  // (list A) or the list it reads.
  SInt16 QueryNthPreferredMaskId(long n) const;

 private:
  KDXPoint fHotSpot;
  UInt32 fCountA = 0, fCountB = 0, fCountC = 0;
  const UInt32* fListA = nullptr;
  const UInt32* fListB = nullptr;
  const UInt32* fListC = nullptr;
};

namespace kdx {
// A PNG image from a URL (interpolation on, default intent); null when the
// URL is null or the file is not a PNG image.
CGImageRef LoadImageResource(CFURLRef url);
// The bundle's PNG image of that name in subdir (null: the resources
// folder itself), or null; the caller releases it.
CGImageRef LoadPNG(CFStringRef name, CFStringRef subdir = nullptr);
// The root dictionary of the bundle's name.plist (the caller releases
// it); null when missing or not a dictionary; a parse error is shown.
CFDictionaryRef LoadDictionary(const KDXString& name);
}  // namespace kdx
