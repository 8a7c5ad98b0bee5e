// Scope guards over the current port's coordinate origin, which the widget
// panes shift on the way down their tree. KDXPortOriginSetter moves the
// origin so that a point becomes (0, 0): relative to the origin in force,
// or absolutely; the clip is moved with it so that it stays over the same
// pixels. With restore, the destructor puts the origin and the clip back.
// KDXPortOriginShifter is the relative form. Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"

class KDXPortOriginSetter {
 public:
  // Relative: local point (h, v) becomes (0, 0); nothing for (0, 0).
  // Absolute: the origin becomes (-h, -v); nothing when it already is.
  KDXPortOriginSetter(short h, short v, bool relative, bool restore);
  ~KDXPortOriginSetter();
  KDXPortOriginSetter(const KDXPortOriginSetter&) = delete;
  KDXPortOriginSetter& operator=(const KDXPortOriginSetter&) = delete;

 private:
  short fSavedLeft = 0, fSavedTop = 0;
  RgnHandle fSavedClip = nullptr;  // owned
  bool fRestore;
};

class KDXPortOriginShifter : public KDXPortOriginSetter {
 public:
  KDXPortOriginShifter(short h, short v, bool restore) : KDXPortOriginSetter(h, v, true, restore) {}
};
