// KDXMeteredFaderWidget: the vertical slider with up to eight level meters
// to the right of its track: the channel fader of the mixer and the fader
// of the console's and plug-in windows' layouts. Each meter is a QVMeter
// drawing into the host's buffer from a QVMeteringData record, the fader's
// own or one its owner hands it; a record may be fed at idle from a
// plug-in's meter (VXOMeterData). The meters are scaled like the cap, so
// that on an amplitude fader a level whose amplitude equals the value
// stands where the cap does. A value change is drawn at the next idle; a
// click on the meters clears their holds (with Option, all meters of the
// host through the reset-all callback). Main thread only.
#pragma once

#include "widgets/KDXVSliderWidget.h"

class QVMeter;
struct QVMeteringData;
struct VXOMeterData;

class KDXMeteredFaderWidget : public KDXVSliderWidget {
 public:
  static constexpr long kMaxMeters = 8;

  // meterCount is limited to 0 ... 8.
  KDXMeteredFaderWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, long meterCount,
                        double* value, double minimum, double maximum, double initial, double quantum,
                        KDXScaleType scaleType, int reversed, void* reference, KDXValueChangeHelper callback,
                        long indicatorId);
  // Every built meter and the records the fader made.
  ~KDXMeteredFaderWidget() override;

  // ---- overridden slots
  // n below the shown count: the level source of meter n; none clears the
  // record's levels and holds.
  void SetNthGenericMeter(long n, VXOMeterData* source) override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // Feeds and draws the meters that changed, or draws a pending value change.
  void Idle() override;
  // The records fed, whether Idle would draw or clear a hold.
  bool HasIdleWork() override;
  // Only marks the fader for drawing at the next idle.
  void RefreshDisplay() override;
  double SetMax(double maximum) override;
  double SetMin(double minimum) override;
  double SetScaleFactor(double factor) override;
  bool IsMeterHit(const KDXPoint& p) override;
  void ResetMeter() override;
  void DrawFace() override;
  void DrawMeter() override;
  void ComputeMetersBoundsRect(KDXRect& r) override;

  // ---- its own slot
  // Copies each shown meter's source, when it has one, into its record.
  virtual void UpdateMeterFromGenericMeter();

  // ---- plain members
  // 0 ... 8; meters once built stay built.
  void SetNumberOfMeters(long count);
  // n below the built count: meter n draws from the caller's record (null:
  // from a new record of the fader's own).
  void SetNthMeteringDataPtr(long n, QVMeteringData* record);
  void SetPeakOnlyMeter(int on);
  void SetNoPeakHold(int off);
  void SetNoRMSHold(int off);
  void SetNoVU(int off);
  void SetDoAutoReset(int on);
  void SetResetAllCallback(void (*callback)(void*), void* reference);
  // The holds of every shown meter.
  void ResetHolds();
  void ComputeNthMeterRect(long n, KDXRect& r) const;
  void BuildNthMeter(long n);
  void ResizeNthMeter(long n);
  long QueryNumberOfMeters() const { return fMetersShown; }
  QVMeter* QueryNthMeter(long n) const { return n >= 0 && n < fMetersBuilt ? fPrivate[n] : nullptr; }
  QVMeteringData* QueryNthMeteringData(long n) const { return n >= 0 && n < fMetersBuilt ? fMeterData[n] : nullptr; }

  // ---- fields, in declaration order
  QVMeter* fPrivate[kMaxMeters] = {};
  QVMeteringData* fMeterData[kMaxMeters] = {};
  VXOMeterData* fGenericMeters[kMaxMeters] = {};
  SInt32 fMetersShown = 0;
  SInt32 fMetersBuilt = 0;
  SInt32 fOwnsData[kMaxMeters] = {};
  UInt8 fAutoReset = 1, fShowVU = 1, fShowRMSHold = 1, fShowPeakHold = 1, fPeakOnly = 0;
  UInt8 fNeedsRefresh = 0;
  void (*fResetAllCallback)(void*) = nullptr;
  void* fResetAllReference = nullptr;

 private:
  // Each shown meter placed for the current count and bounds, the face
  // repainted and the fader drawn.
  void LayoutMeters();
  void ApplyOptions(QVMeter* meter) const;
};
