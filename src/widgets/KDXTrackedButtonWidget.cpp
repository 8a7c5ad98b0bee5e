#include "widgets/KDXTrackedButtonWidget.h"

#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXWidgetHost.h"

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};

bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

}  // namespace

// ---- KDXTrackedButtonWidget

KDXTrackedButtonWidget::KDXTrackedButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

KDXTrackedButtonWidget::~KDXTrackedButtonWidget() { delete fAdapter; }

void KDXTrackedButtonWidget::SetGenericParameterValue(long, double value, int notify) {
  SetState(int(value), notify);
}

void KDXTrackedButtonWidget::ReportState() {
  if (fAdapter != nullptr) fAdapter->HandleValueChange(fState);
  if (fHelper != nullptr) fHelper(fState, fRefCon);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
}

KDXFastOffscreen* KDXTrackedButtonWidget::CurrentImage() const {
  if (fClicked) return fState ? fOnClickedImage : fClickedImage;
  return fState ? fOnImage : fOffImage;
}

int KDXTrackedButtonWidget::SetState(int state, int notify) {
  const int previous = fState;
  if (state != fState) {
    fState = state;
    Refresh();
    FlushParent();
    if (notify) ReportState();
    if (fCluster != nullptr && state != 0) fCluster->NthButtonIsNowActive(fClusterIndex);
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
  // Only toggles join a cluster; the cluster turns this one on or off.
  fClusterIndex = SInt32(cluster->AttachButton(static_cast<KDXTrackedToggleButtonWidget*>(this)));
}

void KDXTrackedButtonWidget::SetAdapter(KDXTrackedButtonWidgetAdapter* adapter) {
  if (adapter == fAdapter) return;
  delete fAdapter;
  fAdapter = adapter;
}

void KDXTrackedButtonWidget::UseLabelFont() {
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  fCustomFont->SetCurrent();
}

bool KDXTrackedButtonWidget::HitTest(TWind* window, const KDXPoint& p) {
  const bool hit = fEnabled && KDXWidget::HitTest(window, p);
  const SInt32 oldState = fState;
  if (!hit) return false;
  Touch();

  bool inside = true, result = true;
  if (fDoTrack) {
    bool was = false;  // the first pass compares with the state outside
    do {
      GiveApplicationTime();
      KDXPoint mouse;
      KDXGetMouse(mouse);
      inside = StrictlyInside(fBounds, mouse);
      if (inside != was) {
        was = inside;
        fClicked = inside ? 1 : 0;
        Draw();
        FlushParent();
        result = inside;
      }
      if (inside) {
        if (fOwner != nullptr) fOwner->FocusBacking();
        DoWhileDown();
        if (fOwner != nullptr) fOwner->UnfocusBacking();
      }
    } while (StillDown());
  }

  if (fToggles) {
    if (inside) fState = oldState == 0 ? 1 : 0;
    // The active radio button stays on.
    if (fCluster != nullptr && fCluster->QueryActiveButton() == fClusterIndex) fState = 1;
    fMixedState = 0;
  }
  fClicked = 0;
  Draw();
  FlushParent();
  if (fToggles && fCluster != nullptr && fState != 0) fCluster->NthButtonIsNowActive(fClusterIndex);
  if (fState != oldState) ReportState();
  Release();
  return result;
}

void KDXTrackedButtonWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || !fDrawingEnabled || fOffImage == nullptr) return;
  RGBColor dark, colour;
  fOwner->QueryDarkColor(dark);
  if (fEnabled)
    colour = dark;
  else
    fOwner->QueryShadowColor(colour);
  fOwner->FocusBacking();

  KDXRect image;
  fOffImage->QueryBounds(image);
  const SInt32 w = image.Width(), h = image.Height();
  SInt32 t = 0;
  if (fShowName) {
    UseLabelFont();
    t = fName.Measure();
  }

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

  for (KDXFastOffscreen* i : {fOffImage, fOnImage, fClickedImage, fOnClickedImage})
    if (i != nullptr) i->TargetCurrentPort();
  SInt32 top;
  switch (fVerticalJustification) {
    case -5:
      top = fBounds.bottom - h;
      break;
    case 1:
      top = (fBounds.top + fBounds.bottom - h) / 2;
      break;
    default:
      top = fBounds.top;
      break;
  }
  const KDXRect r(top, fBounds.left, fBounds.left + w, top + h);

  fImageLocation = KDXPoint(r.left, r.top);
  if (fNeutralize) NeutralizeBackground(r);
  bool drawn;
  if (fClicked)
    drawn = fState ? DrawOnClickedImage(r) : DrawClickedImage(r);
  else
    drawn = fState ? DrawOnImage(r) : DrawOffImage(r);
  KDXFastOffscreen* picture = CurrentImage();
  if (!drawn && picture != nullptr) {
    picture->SetForeColor(colour);
    // A dimmed disabled button shows its image opaque for this one flush.
    const bool opaque = !fEnabled && fDim && picture->GetTransparent();
    if (opaque) picture->SetTransparent(0);
    picture->FlushAt(r);
    if (opaque) picture->SetTransparent(1);
    picture->SetForeColor(dark);
  }

  if (fShowName) {
    NeutralizeBackground(KDXRect(fBounds.top, r.right + 2, fBounds.right, fBounds.bottom));
    RGBForeColor(&colour);
    MoveTo(SInt16(r.right + 4), SInt16((r.top + r.bottom + fCustomFont->GetHeight()) / 2));
    fName.Draw();
  }
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);
  fOwner->UnfocusBacking();
}

// ---- KDXTrackedToggleButtonWidget

KDXTrackedToggleButtonWidget::KDXTrackedToggleButtonWidget(const KDXRect& bounds, const KDXString& name,
                                                           KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  fToggles = 1;
}

// ---- KDXRadioButtonCluster

KDXTrackedToggleButtonWidget* KDXRadioButtonCluster::Button(long n) {
  KDXTrackedToggleButtonWidget* b = nullptr;
  fButtons.GetElement(UInt32(n), b);
  return b;
}

long KDXRadioButtonCluster::AttachButton(KDXTrackedToggleButtonWidget* button) {
  const SInt16 index = SInt16(fNumberOfButtons);
  fButtons[UInt32(index)] = button;
  ++fNumberOfButtons;
  button->SetState(index == fActiveButton ? 1 : 0, 1);
  return index;
}

void KDXRadioButtonCluster::SelectNthButton(long n) {
  if (!IsOther(n)) return;
  Button(fActiveButton)->SetState(0, 1);
  Button(n)->SetState(1, 1);
  fActiveButton = SInt32(n);
}

void KDXRadioButtonCluster::NthButtonIsNowActive(long n) {
  if (!IsOther(n)) return;
  Button(fActiveButton)->SetState(0, 1);
  fActiveButton = SInt32(n);
}
