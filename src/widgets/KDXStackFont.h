// KDXStackFont: a scope guard that saves the current port's text font,
// size and face and puts them back when it goes; without a current port
// it saves and restores nothing. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXStackFont {
 public:
  KDXStackFont();
  ~KDXStackFont();
  KDXStackFont(const KDXStackFont&) = delete;
  KDXStackFont& operator=(const KDXStackFont&) = delete;

 private:
  bool fSaved = false;
  SInt16 fFont = 0;
  SInt16 fSize = 0;
  UInt8 fFace = 0;
};
