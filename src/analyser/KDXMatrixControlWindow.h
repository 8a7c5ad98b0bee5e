// The analyser's matrix control window: one name field per input channel
// of the active driver (with a green activity lamp beside each under the
// TDM driver), a popup per analyser channel for the input and for the
// output routing matrix, and two toggles: "Show Names" (the window grows to
// show every name field) and "Edit Names" (the fields can be edited; off,
// the popups show the matrices again). It answers the name of an analyser
// channel from the names of the inputs routed to it, in gChanName (valid
// until the next call). Under the TDM driver a lamp is lit while its
// channel carries signal (a peak of -60 dBFS or more in the last tenth of a
// second, looked at on the main event loop). The one window is reached
// through gMatrixControl. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXMenu.h"
#include "framework/KDXString.h"
#include "widgets/KDXWidgetWindow.h"

extern KDXString gChanName;

// What the drivers ask of the matrix control window while it is open
// (none: null): their device changed, so its channel names are read again.
class KDXMatrixControlServices {
 public:
  virtual ~KDXMatrixControlServices() = default;
  virtual void DriverChanged() = 0;
  virtual const char* QueryAnalyzerChannelName(long channel) = 0;
};
extern KDXMatrixControlServices* gMatrixControl;

// Under the TDM driver, told of each name field's text (channel from 0).
extern void (*gNameChangedProc)(long channel, const char* name);

class KDXEditTextWidget;
class KDXGreenLEDWidget;
class KDXToggleItemPopupMeuWidget;
class KDXSCheckBoxWidget;
class KDXCarbonEventTimer;

// The lamps' look at the TDM driver's channels, every tenth of a second.
constexpr double kKDXLampInterval = 0.1;
// A peak this large lights a lamp (-60 dBFS).
constexpr float kKDXLampThreshold = 0.001f;

class KDXMatrixControlWindow : public KDXWidgetWindow, public KDXMatrixControlServices {
 public:
  // At the top-left given; becomes gMatrixControl.
  explicit KDXMatrixControlWindow(const KDXPoint& topLeft);
  ~KDXMatrixControlWindow() override;

  void DriverChanged() override;
  void HandleChannelNameLock();
  void ChangeWindowSize();
  // channel from 1; "n/c" for a channel or input out of range.
  const char* QueryAnalyzerChannelName(long channel) override;
  UInt32 GetWindowType() override { return 'mtxC'; }

  long QueryNumberOfChannels() const { return fNumberOfChannels; }
  long QueryNumberOfPopups() const { return fNumberOfPopups; }
  KDXEditTextWidget* QueryNameField(long n) const { return fChannelNames[size_t(n)]; }
  KDXToggleItemPopupMeuWidget* QueryInputPopup(long i) const { return fInputPopups[size_t(i)]; }
  KDXToggleItemPopupMeuWidget* QueryOutputPopup(long i) const { return fOutputPopups[size_t(i)]; }
  KDXSCheckBoxWidget* QueryShowNamesButton() const { return fShowNamesButton; }
  KDXSCheckBoxWidget* QueryNameEditButton() const { return fNameEditButton; }
  UInt32 QueryLastRoutingUpdate() const { return fLastRoutingUpdate; }
  long QueryNumberOfLamps() const { return long(fChannelLEDs.size()); }
  KDXGreenLEDWidget* QueryLamp(long n) const { return fChannelLEDs[size_t(n)]; }
  // Each lamp lit when its channel's peak since the last look reaches the
  // threshold, dark otherwise.
  void UpdateChannelLamps();

 private:
  void BuildPopups();
  void RefreshPopupMenu();

  std::vector<KDXEditTextWidget*> fChannelNames;
  std::vector<KDXGreenLEDWidget*> fChannelLEDs;
  SInt32 fNumberOfChannels = 0;
  std::vector<KDXToggleItemPopupMeuWidget*> fInputPopups, fOutputPopups;
  SInt32 fNumberOfPopups = 0;
  KDXSCheckBoxWidget* fShowNamesButton = nullptr;
  KDXSCheckBoxWidget* fNameEditButton = nullptr;
  KDXRect fFirstColumnNameRect, fSecondColumnNameRect;
  UInt32 fLastRoutingUpdate = 0;
  KDXMenu fSourceMenu;  // the driver's channels, shared by the popups
  KDXCarbonEventTimer* fLampTimer = nullptr;  // while there are lamps
};
