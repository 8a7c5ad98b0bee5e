// A time shown as time-code digits on the shared glossy window image:
// each character in a cell of its own width so that the digits stand
// still while the time runs; an optional colouring by two thresholds
// (green above the upper, yellow down to the lower, red below); and, for a
// display with a preference tag, the time format chosen from a contextual
// menu and kept in preference 'DTCW' under the tag. Main thread only.
#pragma once

#include "framework/KDXFont.h"
#include "framework/KDXTimeCode.h"
#include "widgets/KDXWidget.h"

class KDXExtensibleHorizontalObjectCG;

class KDXDigitTCWidget : public KDXWidget {
 public:
  KDXDigitTCWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, float time,
                   KDXTimeFormat format, int unused);
  ~KDXDigitTCWidget() override;

  void Draw() override;
  // A contextual click inside a display with a preference tag offers the
  // formats; other clicks go to the base.
  bool HitTest(TWind* window, const KDXPoint& p) override;

  void SetTime(float seconds);
  void MakeInvalid();
  void SetEnableThresholds(bool on) { fThresholds = on; }
  // The format from 'DTCW' under the tag (the current one when absent).
  void SetPreferenceTag(unsigned long tag);

  float QueryTime() const { return fTime; }
  KDXTimeFormat QueryTimeFormat() const { return fFormat; }
  bool QueryIsInvalid() const { return fInvalid; }
  // The text Draw shows.
  void QueryText(KDXString& text) const;
  // The colour Draw uses for the digits.
  RGBColor QueryDigitColor() const;

 private:
  void RedrawNow();

  float fTime;
  KDXTimeFormat fFormat;
  KDXFont fFont;
  bool fInvalid = false;
  bool fThresholds = false;
  float fUpperThreshold = 600.0f;
  float fLowerThreshold = 60.0f;
  UInt32 fPreferenceTag = 0;
};

// The descriptor tables' creator: params holds three 32-bit words, the
// starting time (a float), the time format and one unused; null makes nothing.
KDXWidget* KDXDigitTCWidgetCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params);
