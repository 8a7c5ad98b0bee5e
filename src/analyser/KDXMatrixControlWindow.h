// Start-up value of the analyser's matrix control window: the channel
// name buffer its QueryAnalyzerChannelName fills (valid until the next
// call). The window comes with the analyser. Main thread only.
#pragma once

#include "framework/KDXString.h"

extern KDXString gChanName;
