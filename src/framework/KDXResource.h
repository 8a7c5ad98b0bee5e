// Lazily loaded references to resources of the open resource files, and
// the menu of an interface file. A reference does not own its resource: the
// Resource Manager does, and the destructor leaves it loaded. Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/core/CoreTypes.h"

class KDXAbstractResource {
 public:
  // Nothing is loaded yet; the flag is not used.
  KDXAbstractResource(ResType type, ResID id, int flag = 0);

  // A handle whose block is present.
  bool IsLoaded() const { return fResource != nullptr && *fResource != nullptr; }
  // Loads the resource when it is not loaded; returns whether it is.
  bool DoLoad();
  // The first lock loads, moves high and locks; every call counts.
  void Lock();
  // A new id lets the loaded resource go; the next use loads the new one.
  void SetId(ResID id);

  Handle QueryHandle() const { return fResource; }
  ResType QueryType() const { return fType; }
  ResID QueryId() const { return fId; }
  UInt16 QueryLockCount() const { return fLockCount; }

 protected:
  Handle fResource;
  ResType fType;
  ResID fId;
  UInt16 fLockCount;
};

class KDXPictureResource : public KDXAbstractResource {
 public:
  explicit KDXPictureResource(ResID id, int flag = 0);

  // Draws the picture scaled into the rectangle; nothing when it cannot be loaded.
  void Draw(const KDXRect& bounds);
  // The picture's frame; all zero when it cannot be loaded.
  void QueryBounds(KDXRect& bounds);
};

// 'IndC': six 32-bit words, swapped from big-endian as they load: hot spot
// h and v, then the ids of the picture, its mask, the mask without shadow
// and the ghost mask, each in the low 16 bits of its word (0xFFFF, read as
// -1, names no picture: no mask).
class KDXIndicatorResource : public KDXAbstractResource {
 public:
  explicit KDXIndicatorResource(ResID id, int flag = 0);

  // (0, 0) when the resource cannot be loaded.
  KDXPoint QueryHotSpot();
  // Each -1 when the resource cannot be loaded.
  SInt16 QueryPrimaryId();
  SInt16 QueryMaskId();
  SInt16 QueryGhostMaskId();
  // The mask while the preference 'use ' / 'shdw' (default 1) is on, else
  // the mask without shadow.
  SInt16 QueryPreferredMaskId();

 private:
  // Word n (0 ... 5) of a loaded resource that holds it.
  bool QueryWord(int n, UInt32& word);
  SInt16 QueryId(int n);
};

// 'IndF': a 32-bit count n, then n 32-bit entries, swapped as they load.
class KDXMultiIndicatorResource : public KDXAbstractResource {
 public:
  explicit KDXMultiIndicatorResource(ResID id, int flag = 0);

  // n, limited to the entries the resource holds; 0 when it cannot be loaded.
  SInt32 QueryNumberOfFrames();
  // Entry i: the id of an 'IndC' resource in its low 16 bits; -1 for i
  // outside 0 ... n - 1 or when the resource cannot be loaded.
  SInt32 QueryNthFrameId(SInt32 i);
};

// The named menu of an interface file, or none when the file cannot be
// opened or holds no such menu. The caller disposes of the menu.
MenuRef GetNibMenu(const char* nibName, const char* menuName);
