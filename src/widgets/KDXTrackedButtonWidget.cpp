/*
 * Handles a picture button's state, drawing and mouse tracking, and keeps the toggles of a cluster
 * in step. A state changes either through SetState or at the end of HitTest; both paths can call
 * ReportState and tell the cluster, which turns the former button off through SetState. Draw
 * refits fBounds to image and label, and HitTest compares the mouse with that same rectangle. The
 * toggle class differs only in setting fToggles, which HitTest reads after its loop.
 */
#include "widgets/KDXTrackedButtonWidget.h"

#include <cmath>
#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXText.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "widgets/KDXWidgetHost.h"

// ---- KDXTrackedButtonWidget

KDXTrackedButtonWidget::KDXTrackedButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

KDXTrackedButtonWidget::~KDXTrackedButtonWidget() { delete fAdapter; }

void KDXTrackedButtonWidget::SetGenericParameterValue(long, double value, int notify) {
  SetState(int(std::trunc(value)), notify);
}

// Each receiver gets fState as it stands at its own call, so one that changes the state affects
// what the later ones are told.
void KDXTrackedButtonWidget::ReportState() {
  if (fAdapter != nullptr) fAdapter->HandleValueChange(fState);
  if (fHelper != nullptr) fHelper(fState, fRefCon);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
}

int KDXTrackedButtonWidget::SetState(int state, int notify) {
  const int previous = fState;
  if (state != fState) {
    fState = state;
    Refresh();
    FlushParent();
    // Receivers hear of this button before the cluster turns the former one off, the reverse of
    // the order in HitTest.
    if (notify) ReportState();
    if (fCluster != nullptr && fState != 0) fCluster->NthButtonIsNowActive(fClusterIndex);
  }
  fMixedState = 0;
  return previous;
}

void KDXTrackedButtonWidget::SetMixedState(int mixed) {
  fMixedState = mixed;
  Refresh();
}

void KDXTrackedButtonWidget::AttachToCluster(KDXRadioButtonCluster* cluster) {
  fCluster = cluster;
  if (cluster != nullptr) {
    // Only toggles join clusters.
    auto* toggle = dynamic_cast<KDXTrackedToggleButtonWidget*>(this);
    // AttachButton sets the state before the index is stored here. Only the first button is turned
    // on there, and its index 0 equals the initial fClusterIndex, so the call back into the
    // cluster finds the active index and returns.
    if (toggle != nullptr) fClusterIndex = SInt32(cluster->AttachButton(toggle));
  }
}

void KDXTrackedButtonWidget::SetAdapter(KDXTrackedButtonWidgetAdapter* adapter) {
  // Without this test, setting the same adapter again would delete it and keep the dangling
  // pointer.
  if (adapter == fAdapter) return;
  delete fAdapter;
  fAdapter = adapter;
}

KDXFastOffscreen* KDXTrackedButtonWidget::CurrentImage() const {
  if (fClicked) return fState ? fOnClickedImage : fClickedImage;
  return fState ? fOnImage : fOffImage;
}

KDXRect KDXTrackedButtonWidget::PlaceImage(SInt32 w, SInt32 h) {
  // Must run with the drawing port already current, which is why Draw calls FocusBacking first.
  for (KDXFastOffscreen* i : {fOffImage, fOnImage, fClickedImage, fOnClickedImage})
    if (i != nullptr) i->TargetCurrentPort();
  SInt32 top = fBounds.top;
  if (fVerticalJustification == -5)
    top = fBounds.bottom - h;
  else if (fVerticalJustification == 1)
    top = (fBounds.top + fBounds.bottom - h) / 2;
  // The arguments run top, left, right, bottom. Centred in bounds from 10 to 40, an image 20 high
  // gets top (50 - 20) / 2 = 15.
  const KDXRect place(top, fBounds.left, fBounds.left + w, top + h);
  fImageLocation = KDXPoint(place.left, place.top);
  if (fNeutralize) NeutralizeBackground(place);
  return place;
}

void KDXTrackedButtonWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || !fDrawingEnabled || fOffImage == nullptr) return;
  RGBColor colour, dark;
  fOwner->QueryDarkColor(dark);
  if (fEnabled)
    colour = dark;
  else
    fOwner->QueryShadowColor(colour);
  fOwner->FocusBacking();
  KDXRect image;
  // The off image's size lays out all four states, so the button keeps its size when pressed or
  // turned on.
  fOffImage->QueryBounds(image);
  const SInt32 w = image.Width(), h = image.Height();
  SInt32 t = 0;
  if (fShowName) {
    SetCustomFontCurrent();
    t = KDXTextWidth(fName);
  }
  // Refits the width before PlaceImage, which starts at the left bound: -1 holds the right edge, 1
  // and -3 the centre, the rest the left edge. With bounds 0 to 100, text 30 and image 16, the
  // centred width is 50 and the bounds become 25 to 75; drawing again gives the same result.
  switch (fJustification) {
    case -1:
      fBounds.left = fBounds.right - (t + w) - 4;
      break;
    case 1:
    case -3: {
      const SInt32 s = t + w + 4, c = (fBounds.left + fBounds.right) / 2;
      fBounds.left = c - s / 2;
      fBounds.right = fBounds.left + s;
      break;
    }
    default:
      fBounds.right = fBounds.left + t + w + 4;
      break;
  }
  const KDXRect place = PlaceImage(w, h);
  bool drawn;
  if (fClicked)
    drawn = fState ? DrawOnClickedImage(place) : DrawClickedImage(place);
  else
    drawn = fState ? DrawOnImage(place) : DrawOffImage(place);
  KDXFastOffscreen* picture = CurrentImage();
  if (!drawn && picture != nullptr) {
    picture->SetForeColor(colour);
    picture->FlushAt(place);
    // The images are not owned by the button, so the dark colour is put back after a disabled
    // button drew with the shadow colour.
    picture->SetForeColor(dark);
  }
  if (fShowName) {
    NeutralizeBackground(KDXRect(fBounds.top, place.right + 2, fBounds.right, fBounds.bottom));
    RGBForeColor(&colour);
    MoveTo(SInt16(place.right + 4), SInt16((place.top + place.bottom + fCustomFont->GetHeight()) / 2));
    KDXDrawText(fName);
  }
  // QuickDraw colours its blits with the port's fore and back colours, so black on white is
  // restored for later copies.
  ForeColor(blackColor);
  BackColor(whiteColor);
  fOwner->UnfocusBacking();
}

bool KDXTrackedButtonWidget::HitTest(TWind* window, const KDXPoint& p) {
  const int old = fState;
  if (!fEnabled || !KDXWidget::HitTest(window, p)) return false;
  Touch();
  bool inside = true, result = true;
  if (fDoTrack) {
    bool previous = false;  // the first pass compares with the state outside
    // The press acts once; held, the button repeats as a held key does.
    bool acted = false;
    UInt32 next = 0;
    // The body runs at least once, so even a click already released shows the pressed image and
    // calls DoWhileDown.
    do {
      GiveApplicationTime();
      if (vxo::carbon::ModalQuitAccepted()) {
        inside = result = false;  // a quit ends the press as cancelled
        break;
      }
      KDXPoint mouse;
      KDXGetMouse(mouse);
      inside = fBounds.left < mouse.h && mouse.h < fBounds.right && fBounds.top < mouse.v && mouse.v < fBounds.bottom;
      if (inside != previous) {
        previous = inside;
        fClicked = inside ? 1 : 0;
        Draw();
        FlushParent();
        result = inside;
      }
      const UInt32 ticks = TickCount();
      // The signed difference survives a wrap of the tick counter: ticks 5 against next 0xFFFFFFF0
      // gives 21, which is due.
      const bool due = !acted || SInt32(ticks - next) >= 0;
      if (inside && fOwner != nullptr && due) {
        // The acted flag is read before it is set: the first wait is the longer key threshold,
        // later ones the repeat threshold. With 24 and 6, a press at tick 100 repeats at 124 and
        // then 130.
        next = ticks + (acted ? LMGetKeyRepThresh() : LMGetKeyThresh());
        acted = true;
        fOwner->FocusBacking();
        DoWhileDown();
        fOwner->UnfocusBacking();
      }
    } while (StillDown());
  }
  if (fToggles) {
    // Without tracking, inside is still true and the toggle flips on the press itself. The active
    // radio button goes from 1 to 0 and back to 1 below, so nothing is reported for it.
    if (inside) fState = old == 0 ? 1 : 0;
    // The active radio button stays on.
    if (fCluster != nullptr && fCluster->QueryActiveButton() == fClusterIndex) fState = 1;
    fMixedState = 0;
  }
  fClicked = 0;
  Draw();
  FlushParent();
  // The cluster comes first, so the former button is off, and has reported it, before this one
  // reports being on.
  if (fToggles && fCluster != nullptr && fState != 0) fCluster->NthButtonIsNowActive(fClusterIndex);
  if (fState != old) ReportState();
  Release();
  return result;
}

// ---- KDXTrackedToggleButtonWidget

KDXTrackedToggleButtonWidget::KDXTrackedToggleButtonWidget(const KDXRect& bounds, const KDXString& name,
                                                           KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  fToggles = 1;
}

KDXTrackedToggleButtonWidget::~KDXTrackedToggleButtonWidget() = default;

// ---- KDXRadioButtonCluster

KDXRadioButtonCluster::KDXRadioButtonCluster() : fButtons(0) {}

KDXRadioButtonCluster::~KDXRadioButtonCluster() = default;

KDXTrackedToggleButtonWidget* KDXRadioButtonCluster::Button(long n) const {
  KDXTrackedToggleButtonWidget* b = nullptr;
  fButtons.GetElement(UInt32(n), b);
  return b;
}

long KDXRadioButtonCluster::AttachButton(KDXTrackedToggleButtonWidget* button) {
  const long index = SInt16(fCount);
  fButtons[UInt32(index)] = button;  // grows to fit
  ++fCount;
  // Slot and count are filled in first because SetState can call back into the cluster. A button
  // already in the wanted state reports nothing.
  button->SetState(index == fActive ? 1 : 0, 1);
  return index;
}

void KDXRadioButtonCluster::SelectNthButton(long n) {
  // The range test also covers an empty cluster, where Button(fActive) would have no button to
  // give.
  if (n == fActive || n < 0 || n >= fCount) return;
  Button(fActive)->SetState(0, 1);
  // Turning n on calls NthButtonIsNowActive while fActive is still the old index; its SetState(0)
  // finds that button already off, so it is not reported twice.
  Button(n)->SetState(1, 1);
  fActive = SInt32(n);
}

void KDXRadioButtonCluster::NthButtonIsNowActive(long n) {
  if (n == fActive || n < 0 || n >= fCount) return;
  // Turning a button off never calls the cluster, so this does not recurse. fActive moves only
  // afterwards, since it is what finds the old button.
  Button(fActive)->SetState(0, 1);
  fActive = SInt32(n);
}
