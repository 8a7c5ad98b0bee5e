// Start-up value of the analyser's matrix control window: the channel
// name buffer its QueryAnalyzerChannelName fills (valid until the next
// call). The window comes with the analyser. Main thread only.
#pragma once

#include "framework/KDXString.h"

extern KDXString gChanName;

// What the drivers ask of the matrix control window while it is open
// (none: null): their device changed, so its channel names are read again.
class KDXMatrixControlServices {
 public:
  virtual ~KDXMatrixControlServices() = default;
  virtual void DriverChanged() = 0;
};
extern KDXMatrixControlServices* gMatrixControl;
