/*
 * Formats a time in seconds as time-code text and draws it centred over a shared image, in a
 * colour chosen from the time. SetTime and MakeInvalid change the state and redraw at once through
 * RedrawNow, while a change of format asks for an ordinary Refresh. Draw takes its text from
 * QueryText and its colour from QueryDigitColor, so callers of those two get what the screen
 * shows. The format is held within 0 to 7 wherever it comes in: constructor, preference or menu.
 */
#include "recordpanel/KDXDigitTCWidget.h"

#include <cmath>
#include <cstring>

#include "framework/KDXDebug.h"
#include "framework/KDXImage.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/TextState.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr UInt32 kFormatPreference = 'DTCW';
constexpr float kFrameRate = 30.0f;
constexpr float kSampleRate = 44100.0f;

// The one glossy image all displays draw on.
KDXExtensibleHorizontalObjectCG* gGlossyWindow = nullptr;

bool IsSeparator(char c) { return c == ':' || c == '.' || c == '|'; }

}  // namespace

KDXDigitTCWidget::KDXDigitTCWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, float time,
                                   KDXTimeFormat format, int)
    : KDXWidget(bounds, name, host),
      fTime(time),
      fFormat(format >= 0 && format <= 7 ? format : kKDXTimeFormatFramesAndSamples),
      fFont("Helvetica", 20, KDXFont::kBold | KDXFont::kItalic) {
  // The first display makes the image and each display subscribes to it. The destructor deletes it
  // when UnsubscribeFrom returns true and clears the pointer, so that a later display makes a new
  // one.
  if (gGlossyWindow == nullptr) gGlossyWindow = new KDXExtensibleHorizontalObjectCG(KDXString("GlossyWindow"));
  gGlossyWindow->SubscribeTo();
}

KDXDigitTCWidget::~KDXDigitTCWidget() {
  if (gGlossyWindow != nullptr && gGlossyWindow->UnsubscribeFrom()) {
    delete gGlossyWindow;
    gGlossyWindow = nullptr;
  }
}

void KDXDigitTCWidget::QueryText(KDXString& text) const {
  KDXTimeCode code(fTime, kFrameRate, kSampleRate, 0);
  if (fInvalid) code.MakeInvalid();
  code.QueryTextFullyQualified(fFormat, text);
}

RGBColor KDXDigitTCWidget::QueryDigitColor() const {
  // The lower threshold has to be tested first, since a time below it is also below the upper one.
  // With the limits of 60 and 600, 45 seconds gives red, 300 yellow and 601 green.
  if (fThresholds && fTime <= fLowerThreshold) return RGBColor{0xFFFF, 0, 0};
  if (fThresholds && fTime <= fUpperThreshold) return RGBColor{0xFFFF, 0xFFFF, 0};
  return RGBColor{0, 0xFFFF, 0};
}

void KDXDigitTCWidget::Draw() {
  if (fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  KDXString text;
  QueryText(text);
  fOwner->FocusBacking();
  fOwner->NeutralizeBackground(fBounds);
  KDXRect glossy = fBounds;
  if (gGlossyWindow != nullptr) gGlossyWindow->Draw(glossy);

  RGBColor before;
  GetForeColor(&before);
  const vxo::carbon::TextState saved = vxo::carbon::CurrentTextState();
  const RGBColor colour = QueryDigitColor();
  RGBForeColor(&colour);
  fFont.SetCurrent();
  // Measured after SetCurrent, because CharWidth answers for the port's current font. The product
  // is cut to whole pixels: a '0' 11 wide gives a cell of 10.
  const SInt32 digitCell = SInt32(0.95 * CharWidth('0'));
  const SInt32 separatorCell = SInt32(0.95 * CharWidth(':'));
  const char* chars = text.GetStorage() != nullptr ? text.GetStorage() : "";
  const size_t length = std::strlen(chars);
  SInt32 total = 0;
  for (size_t i = 0; i < length; i++) total += IsSeparator(chars[i]) ? separatorCell : digitCell;
  // The total is summed beforehand with the same cell widths the drawing loop uses, so that the
  // row comes out centred, less a quarter of a digit cell to the left.
  SInt32 h = SInt32((fBounds.left + fBounds.right - total) / 2 - 0.25 * digitCell);
  const SInt32 baseline = SInt32((fBounds.top + fBounds.bottom + 0.95 * fFont.GetHeight()) / 2);
  for (size_t i = 0; i < length; i++) {
    MoveTo(SInt16(h), SInt16(baseline));
    DrawChar(chars[i]);
    h += IsSeparator(chars[i]) ? separatorCell : digitCell;
  }
  vxo::carbon::CurrentTextState() = saved;
  RGBForeColor(&before);
  fOwner->UnfocusBacking();
}

void KDXDigitTCWidget::RedrawNow() {
  if (fOwner == nullptr) return;
  FocusParent();
  Draw();
  UnfocusParent();
  FlushParent();
}

void KDXDigitTCWidget::SetTime(float seconds) {
  fInvalid = false;
  fTime = seconds;
  RedrawNow();
}

void KDXDigitTCWidget::MakeInvalid() {
  fInvalid = true;
  RedrawNow();
}

void KDXDigitTCWidget::SetPreferenceTag(unsigned long tag) {
  fPreferenceTag = UInt32(tag);
  SInt32 format = fFormat;
  // The current format serves as the default, and a stored number outside 0 to 7 is ignored, so a
  // bad preference leaves the display as it was.
  QueryPreferenceDefault<SInt32>(kFormatPreference, format, format, fPreferenceTag);
  if (format >= 0 && format <= 7) fFormat = KDXTimeFormat(format);
  Refresh();
}

bool KDXDigitTCWidget::HitTest(TWind* window, const KDXPoint& p) {
  const bool inside =
      fVisible && fBounds.left < p.h && p.h < fBounds.right && fBounds.top < p.v && p.v < fBounds.bottom;
  // A contextual click: the control key held (or the secondary button, which comes the same way).
  if (!inside || fPreferenceTag == 0 || (GetCurrentKeyModifiers() & controlKey) == 0)
    return KDXWidget::HitTest(window, p);
  KDXMenu menu("TimeCodeMenus", "TimeCodeTypes");
  // Menu items count from 1 and formats from 0, so format 7 is item 8; the choice is turned back
  // the same way below.
  const short current = short(fFormat + 1);
  for (short item = 1; item <= menu.GetNumberOfItems(); item++) menu.SetItemMark(item, item == current ? char(checkMark) : 0);
  menu.SetLastSelectedItem(current);
  // At the click in global coordinates: the press's own mouse (the local
  // point is the widget host's, not the port's the conversion would use).
  Point mouse{0, 0};
  GetGlobalMouse(&mouse);
  const KDXMenuChoice choice = menu.Popup(KDXPoint(mouse), false);
  const short item = short(choice >> 16);
  if (item >= 1 && item <= 8 && item != current) {
    fFormat = KDXTimeFormat(item - 1);
    UpdatePreference<SInt32>(kFormatPreference, SInt32(fFormat), fPreferenceTag);
    Refresh();
  }
  // The click counts as handled even when nothing new was chosen.
  return true;
}

KDXWidget* KDXDigitTCWidgetCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params) {
  if (params == nullptr) return nullptr;
  UInt32 words[3];
  std::memcpy(words, params, sizeof words);
  float time;
  // The word's bits are the float itself, so they are copied; a numeric conversion would give a
  // different time. The format word goes through SInt32, and the constructor replaces a value
  // outside 0 to 7.
  std::memcpy(&time, &words[0], sizeof time);
  KDXWidget* w = new KDXDigitTCWidget(bounds, name, host, time, KDXTimeFormat(SInt32(words[1])), int(words[2]));
  KDXAssertText(w != nullptr, "w != NULL", "The time-code display could not be made");
  return w;
}
