// Single bundle images: KDXImage, one PNG image of the application bundle
// with its bounds; KDXExtensibleHorizontalObjectCG, an image stretched
// horizontally from a left cap, a middle piece and a right cap named by a
// bundle property list, shared by subscription. Main thread.
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/carbon/CGContext.h"

class KDXString;

class KDXImage {
 public:
  // The bundle's name.png; no image and zero bounds when it is missing.
  explicit KDXImage(const KDXString& name);
  virtual ~KDXImage();
  KDXImage(const KDXImage&) = delete;
  KDXImage& operator=(const KDXImage&) = delete;
  virtual void QueryBounds(KDXRect& r) { r = fBounds; }
  // Draws the image scaled into r, clipped to clip, in the current port.
  void Draw(const KDXRect& r, const KDXRect& clip);
  CGImageRef QueryImage() const { return fImage; }

 private:
  CGImageRef fImage = nullptr;
  KDXRect fBounds;
};

class KDXExtensibleHorizontalObjectCG {
 public:
  // The bundle's name.plist: "left", "right" and "middle", each the name of
  // a PNG image in the resources root; the height is the left cap's.
  explicit KDXExtensibleHorizontalObjectCG(const KDXString& name);
  virtual ~KDXExtensibleHorizontalObjectCG();
  KDXExtensibleHorizontalObjectCG(const KDXExtensibleHorizontalObjectCG&) = delete;
  KDXExtensibleHorizontalObjectCG& operator=(const KDXExtensibleHorizontalObjectCG&) = delete;
  // The caps at r's ends, the middle stretched between them, all r's height.
  virtual void Draw(KDXRect& r);
  // 0, 0, left + right + middle width, height.
  virtual void QueryBounds(KDXRect& r);

  void SubscribeTo() { ++fSubscribers; }
  // True when the last subscriber left: the caller then deletes the object.
  bool UnsubscribeFrom() { return --fSubscribers == 0; }

 private:
  SInt32 fHeight = 0;
  SInt32 fLeftWidth = 0, fRightWidth = 0, fMiddleWidth = 0;
  CGImageRef fLeft = nullptr, fRight = nullptr, fMiddle = nullptr;
  SInt32 fSubscribers = 0;
};
