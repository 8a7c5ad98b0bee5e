// The analyser in the running console: with VXO_ANALYSER set (a comma list
// of the windows to open: "matrix", "rack", "mini", "device", "trace", "tf",
// "snapshots", "distribution", "overview"), once the console
// has started the shell builds the analyser's audio hub (gAudioInterface,
// its input and output rings), the Core Audio driver on the device the
// user chose ('cAud'/'devn') with analyser channel k fed by the device's
// input k, the input daemon that adds each block to the input ring and
// tells the data sink, and the transformation processor, ticked every
// 1/30 s on the main event loop. Then it opens the windows asked for: the
// matrix control window, the rack with a zororida panel of channel 1, the
// rack's mini box window showing that panel, the device dialog, the live
// trace window ("trace": channel 1's power) and the transfer-function
// window ("tf": channel 1's power and phase), the last two fed each tick,
// a rack of its own with the spectral distribution panel of channel 1
// ("distribution", live), and a capture overview window with its envelope
// ("overview"; its contextual menu sets the playback mode). Quit
// ends it before anything else goes. Main thread only.
#pragma once

#include <string>

class KDXTransformationProcessor;
class KDXRackBoxWindow;
class KDXMatrixControlWindow;
class KDXMiniBoxWindow;
class KDXZororidaPanel;
class KDXLiveTraceWindow;
class KDXTransferFunctionWindow;

enum : unsigned {
  kVXOAnalyserMatrix = 1,
  kVXOAnalyserRack = 2,
  kVXOAnalyserDevice = 4,
  kVXOAnalyserMini = 8,
  kVXOAnalyserTrace = 16,
  kVXOAnalyserTransferFunction = 32,
  kVXOAnalyserSnapshots = 64,  // the spectral snapshots window
  kVXOAnalyserDistribution = 128,
  kVXOAnalyserOverview = 256,
};

// The windows of a VXO_ANALYSER list; false with *error naming the first
// word that is no window (an empty list opens none).
bool VXOParseAnalyserList(const std::string& text, unsigned* windows, std::string* error);

// Builds the analyser and opens the windows; false (and nothing built)
// when it runs already. Without a device the hub stands without input and
// the driver's error is logged.
bool VXOStartAnalyser(unsigned windows);
// From VXO_ANALYSER (unset: nothing). A bad list is logged and builds nothing.
void VXOStartAnalyserFromEnvironment();
// Stops the input, closes the windows and takes the hub down; nothing when
// the analyser does not run.
void VXOStopAnalyser();

// While it runs (else null).
KDXTransformationProcessor* VXOQueryAnalyserProcessor();
KDXRackBoxWindow* VXOQueryAnalyserRack();
KDXMatrixControlWindow* VXOQueryAnalyserMatrix();
KDXMiniBoxWindow* VXOQueryAnalyserMiniBox();
// The rack's zororida panel, while the rack or the mini box window was asked for.
KDXZororidaPanel* VXOQueryAnalyserZororida();
KDXLiveTraceWindow* VXOQueryAnalyserTrace();
KDXTransferFunctionWindow* VXOQueryAnalyserTransferFunction();
