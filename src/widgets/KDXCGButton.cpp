/*
 * Ties each button class to one image set that its instances share. A concrete constructor sets
 * its click flags and passes its own static gfImages by reference to InitSwitchBuffers; its
 * destructor passes the same pointer to ReleaseSwitchBuffers. The subscriptions counted by the set
 * decide when it is deleted. The creator functions at the end build the buttons for callers that
 * know only KDXWidget.
 */
#include "widgets/KDXCGButton.h"

#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXSwitchBuffers.h"

// One pointer per class; null means not loaded, which makes the next constructor load the set.
KDXSwitchBuffers* KDXGlossyPlay::gfImages = nullptr;
KDXSwitchBuffers* KDXGlossyStop::gfImages = nullptr;
KDXSwitchBuffers* KDXGlossyRecord::gfImages = nullptr;
KDXSwitchBuffers* KDXGlossyActionButton::gfImages = nullptr;
KDXSwitchBuffers* KDXPlusKernoLogo::gfImages = nullptr;
KDXSwitchBuffers* KDXBrisaLogoButton::gfImages = nullptr;

KDXCGButton::KDXCGButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXAlphaTrackedButtonWidget(bounds, name, host) {
  // Off for the whole family; a subclass that wants its name drawn turns it on again in its own
  // constructor.
  fShowName = 0;
}

void KDXCGButton::InitSwitchBuffers(KDXSwitchBuffers*& shared, const KDXString& setName) {
  if (shared == nullptr) {
    shared = new (std::nothrow) KDXSwitchBuffersCG(setName);
    KDXAssertText(shared != nullptr, "ptr != NULL", "Loading Switch Buffer");
  }
  // The button that loaded the set subscribes too, so each constructor is matched by exactly one
  // release.
  shared->SubscribeTo();
  fSwitchBuffers = shared;
}

void KDXCGButton::ReleaseSwitchBuffers(KDXSwitchBuffers*& shared) {
  if (shared != nullptr && shared->UnsubscribeFrom()) {
    delete shared;
    // shared refers to the class's static pointer; without this reset the next button would
    // subscribe to a deleted set.
    shared = nullptr;
  }
}

KDXGlossyPlay::KDXGlossyPlay(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXCGButton(bounds, name, host) {
  fToggles = 1;
  // A click cannot turn the button off again; that takes a call such as SetState(0, 0).
  fClickSetsOn = 1;
  InitSwitchBuffers(gfImages, KDXString("PlayButton"));
}
// The base class does not know which static pointer was used, so each subclass needs its own
// destructor; without it the subscription would never end.
KDXGlossyPlay::~KDXGlossyPlay() { ReleaseSwitchBuffers(gfImages); }

KDXGlossyStop::KDXGlossyStop(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXCGButton(bounds, name, host) {
  // fToggles stays 0, so HitTest does not change the state itself; the press shows in its answer
  // and in DoWhileDown.
  InitSwitchBuffers(gfImages, KDXString("StopButton"));
}
KDXGlossyStop::~KDXGlossyStop() { ReleaseSwitchBuffers(gfImages); }

KDXGlossyRecord::KDXGlossyRecord(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXCGButton(bounds, name, host) {
  // Nothing here links this button to the play button: turning one on leaves the other as it is.
  fToggles = 1;
  fClickSetsOn = 1;
  InitSwitchBuffers(gfImages, KDXString("RecordButton"));
}
KDXGlossyRecord::~KDXGlossyRecord() { ReleaseSwitchBuffers(gfImages); }

KDXGlossyActionButton::KDXGlossyActionButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXCGButton(bounds, name, host) {
  fShowName = 1;
  // Makes the base class centre the name over the full bounds instead of the space above the
  // image.
  fVerticalJustification = 1;
  InitSwitchBuffers(gfImages, KDXString("GlossyAction"));
}
KDXGlossyActionButton::~KDXGlossyActionButton() { ReleaseSwitchBuffers(gfImages); }

KDXPlusKernoLogo::KDXPlusKernoLogo(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXCGButton(bounds, name, host) {
  fToggles = 1;
  fClickSetsOn = 1;
  InitSwitchBuffers(gfImages, KDXString("PlusKernoLogo"));
}
KDXPlusKernoLogo::~KDXPlusKernoLogo() { ReleaseSwitchBuffers(gfImages); }

KDXBrisaLogoButton::KDXBrisaLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXCGButton(bounds, name, host) {
  fToggles = 1;
  fClickSetsOn = 1;
  InitSwitchBuffers(gfImages, KDXString("BrisaButton"));
}
KDXBrisaLogoButton::~KDXBrisaLogoButton() { ReleaseSwitchBuffers(gfImages); }

namespace {
// The nothrow new yields null when memory runs out; that is logged and passed on, so callers must
// check the result.
template <class Button>
KDXWidget* MakeGlossy(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host) {
  KDXWidget* w = new (std::nothrow) Button(bounds, name, host);
  if (w == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "w != NULL", "");
  return w;
}
}  // namespace

KDXWidget* KDXGlossyPlayCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return MakeGlossy<KDXGlossyPlay>(bounds, name, host);
}
KDXWidget* KDXGlossyStopCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return MakeGlossy<KDXGlossyStop>(bounds, name, host);
}
KDXWidget* KDXGlossyRecordCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return MakeGlossy<KDXGlossyRecord>(bounds, name, host);
}
KDXWidget* KDXGlossyActionCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return MakeGlossy<KDXGlossyActionButton>(bounds, name, host);
}
