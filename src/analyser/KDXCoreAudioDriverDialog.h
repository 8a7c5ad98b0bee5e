// The modal dialog (7002) in which the user picks the analyser's Core
// Audio device, its sample rate and its buffer size. A rate or size chosen
// is set on the device at once; the driver reads the chosen device, rate
// and size when the dialog ends. Cancel puts every device the dialog
// touched back at the rate and size it had when the dialog first reached
// it, and keeps the device given. Main thread only.
#pragma once

#include <vector>

#include "analyser/KDXCoreAudioDriver.h"
#include "framework/KDXDialogWindow.h"
#include "platform/carbon/Menus.h"

extern const float gSupportedSampleRates[9];

class KDXCoreAudioDriverDialog : public KDXDialogWindow {
 public:
  // Builds the dialog and, with run, poses it until OK or Cancel.
  KDXCoreAudioDriverDialog(KDXCoreAudioSearchContext* context, long selected, unsigned long frames, bool run = true);
  ~KDXCoreAudioDriverDialog() override;

  void HandleItem(short index) override;
  short PoseModal() override;
  void DrawUserItem(short item) override;

  long QuerySelectedDevice() const { return fSelectedDevice; }
  float QueryChosenRate() const { return fChosenRate; }
  unsigned long QueryChosenBufferSize() const { return fChosenBufferSize; }
  int QueryOKChosen() const { return fOKChosen; }
  MenuRef QueryRateMenu() const { return fRateMenu; }
  // The item a popup of the dialog shows (items from 1).
  short QueryPopupValue(short item) const;
  void SetPopupValue(short item, short value);
  // The menu-602 item that shows frames: the first that holds at least them.
  static short BufferSizeItem(unsigned long frames);

 private:
  struct Opening {
    KDXCoreAudioDriverTuple* tuple;
    float rate;
    long frames;
  };
  KDXCoreAudioDriverTuple* Refresh();
  void Remember(KDXCoreAudioDriverTuple* tuple);
  void RestoreOpenings();

  KDXCoreAudioSearchContext* fSearchContext;
  long fSelectedDevice;
  long fGivenDevice;
  int fOKChosen = 0;
  float fChosenRate = -1.0f;
  unsigned long fChosenBufferSize;
  MenuRef fRateMenu = nullptr, fDeviceMenu = nullptr, fBufferSizeMenu = nullptr;
  std::vector<Opening> fOpenings;
};

// The driver's dialog runner: the dialog, run once.
KDXCoreAudioDialogChoice KDXRunCoreAudioDriverDialog(KDXCoreAudioSearchContext* context, long selected, long frames);
