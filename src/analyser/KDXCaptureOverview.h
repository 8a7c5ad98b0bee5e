// The capture overview windows and their envelope widgets: how a window's
// loop mode sets the envelope's three playback switches (play until the
// loop end, loop, backwards), how each switch reaches the player, and when
// the envelope shows its loop region (exactly while playback depends on
// it). KDXCaptureEnvelopeWidget plays integer samples on a KDXSoundPlayer,
// KDXFloatCaptEnvelopeWidget float samples on a KDXFloatSoundPlayer; both
// behave alike. The envelope draws its field and, while shown, the loop
// region over the middle third. The player belongs to the caller. Main
// thread only.
#pragma once

#include "analyser/KDXSoundPlayer.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetWindow.h"

// What both envelope widgets share.
class KDXEnvelopeLoopWidget : public KDXWidget {
 public:
  KDXEnvelopeLoopWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXSoundPlayerLoop* player);

  void Draw() override;
  // Loops without end for any non-zero value, none for 0.
  void SetDoLoop(int loop);
  void SetPlayTilLoopEnd(int tilLoopEnd);
  // No redraw: the loop region does not depend on the direction.
  void SetDoPlayBackwards(int backwards);

  int QueryDoLoop() const { return fDoLoop; }
  int QueryDoPlayBackwards() const { return fDoPlayBackwards; }
  int QueryPlayTilLoopEnd() const { return fPlayTilLoopEnd; }
  bool QueryShowLoopRegion() const { return fShowLoopRegion; }
  // Where the loop region is drawn.
  KDXRect QueryLoopRegion() const;

 protected:
  // The invariant restored; drawn and flushed when the region's showing changed.
  void UpdateLoopRegion();

  KDXSoundPlayerLoop* fPlayer;
  SInt32 fDoLoop = 0, fDoPlayBackwards = 0, fPlayTilLoopEnd = 0;
  bool fShowLoopRegion = false;
};

class KDXCaptureEnvelopeWidget : public KDXEnvelopeLoopWidget {
 public:
  KDXCaptureEnvelopeWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXSoundPlayer* player)
      : KDXEnvelopeLoopWidget(bounds, host, player) {}
};

class KDXFloatCaptEnvelopeWidget : public KDXEnvelopeLoopWidget {
 public:
  KDXFloatCaptEnvelopeWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXFloatSoundPlayer* player)
      : KDXEnvelopeLoopWidget(bounds, host, player) {}
};

// What both overview windows share: the envelope over the content.
class KDXOverviewLoopWindow : public KDXWidgetWindow {
 public:
  // 0 once forwards, 1 once backwards, 2 loop backwards, 3 loop forwards,
  // 4 play until the loop end; any other mode changes nothing.
  void SetLoopParams(long mode);
  long QueryLoopMode() const { return fLoopMode; }
  KDXEnvelopeLoopWidget* QueryEnvelope() const { return fEnvelope; }
  // A contextual click (control-click or secondary click) offers the five
  // playback modes, the current one checked; the one chosen is set.
  short HandleHitTest(const KDXPoint& where) override;
  void ResizeWidgets(const KDXRect& bounds) override;

 protected:
  KDXOverviewLoopWindow(const KDXRect& bounds, const KDXString& title);
  ~KDXOverviewLoopWindow() override;
  KDXEnvelopeLoopWidget* fEnvelope = nullptr;
  long fLoopMode = 0;
};

class KDXCaptureOverviewWindow : public KDXOverviewLoopWindow {
 public:
  // Content bounds in global coordinates; invisible until shown.
  KDXCaptureOverviewWindow(const KDXRect& bounds, KDXSoundPlayer* player);
};

class KDXFloatCaptOverviewWindow : public KDXOverviewLoopWindow {
 public:
  KDXFloatCaptOverviewWindow(const KDXRect& bounds, KDXFloatSoundPlayer* player);
};
