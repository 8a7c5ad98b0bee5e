/*
 * Drives the cursor from one set of file-level variables, so separate TCursor objects would share
 * the same state. Plain changes go through Free(), which refuses them during a lock or a busy
 * period. Busy, Step and Done form a nested bracket: Busy builds the animation, Step moves it with
 * progress, and the Done that brings the count to zero frees it and restores the arrow.
 */
#include "framework/TCursor.h"

#include <algorithm>

#include "framework/KDXDebug.h"
#include "platform/carbon/Resources.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

TCursor gCursor;

namespace {

constexpr short kBusyCursorID = 128;
constexpr int kStepsPerFrame = 16;  // a frame moves once the count passes this

CCrsrHandle gColorCursor = nullptr;
int gfLockLevel = 0;
Tacur* gfCurAcur = nullptr;
int gfStepCount = 0;
int gfIsMyCursor = 1;
int gfBusyCounter = 0;

bool Free() { return gfIsMyCursor != 0 && gfBusyCounter == 0; }

void ShowFrame(CursHandle c) {
  if (c != nullptr && *c != nullptr) SetCursor(*c);
}

void DiscardAnimation() {
  delete gfCurAcur;
  gfCurAcur = nullptr;
}

}  // namespace

Tacur::Tacur(short id) {
  fResource = GetResource('acur', id);
  if (fResource == nullptr) return;
  const Size size = GetHandleSize(fResource);
  if (size < 4) return;
  const UInt8* p = reinterpret_cast<const UInt8*>(*fResource);
  // A count larger than the entries the resource holds is cut to them.
  const int count = std::min<int>(vxo::LoadBE16(p), int((size - 4) / 4));
  for (int i = 0; i < count; i++) {
    CursHandle c = GetCursor(SInt16(vxo::LoadBE16(p + 4 + 4 * i)));
    if (c != nullptr) fFrames.push_back(c);
  }
  // Frames whose 'CURS' failed to load were skipped, so the stored position is wrapped to the
  // frames kept: position 5 with 4 frames becomes 1.
  if (!fFrames.empty()) fCurrent = vxo::LoadBE16(p + 2) % int(fFrames.size());
}

CursHandle Tacur::Next() {
  if (fFrames.empty()) return GetCursor(watchCursor);
  fCurrent = (fCurrent + 1) % int(fFrames.size());
  return fFrames[size_t(fCurrent)];
}

CursHandle Tacur::Previous() {
  if (fFrames.empty()) return GetCursor(watchCursor);
  fCurrent = fCurrent == 0 ? int(fFrames.size()) - 1 : fCurrent - 1;
  return fFrames[size_t(fCurrent)];
}

void TCursor::Set(short id) {
  if (!Free()) return;
  if (CCrsrHandle color = GetCCursor(id)) {
    if (gColorCursor != nullptr) DisposeCCursor(gColorCursor);
    gColorCursor = color;
    SetCCursor(color);
    return;
  }
  ShowFrame(GetCursor(id));
}

void TCursor::Arrow() {
  if (Free()) InitCursor();
}

void TCursor::IBeam() {
  if (Free()) ShowFrame(GetCursor(iBeamCursor));
}

void TCursor::Hide() {
  if (Free()) HideCursor();
}

void TCursor::Show() {
  if (Free()) ShowCursor();
}

void TCursor::Obscure() {
  if (Free()) ObscureCursor();
}

void TCursor::LockCursor() {
  gfLockLevel++;
  gfIsMyCursor = 0;
}

// Locks nest: after two LockCursor calls the first unlock leaves the count at 1 and the cursor
// still locked.
void TCursor::UnlockCursor() {
  KDXAssert(gfLockLevel >= 1, "Unbalanced UnlockCursor call!");
  if (--gfLockLevel == 0) gfIsMyCursor = 1;
}

void TCursor::Busy() {
  gfBusyCounter++;
  // Under a lock the call is counted, so that its Done balances, but no animation is built; Step
  // and Done therefore test for null.
  if (gfIsMyCursor == 0) return;
  DiscardAnimation();
  gfCurAcur = new Tacur(kBusyCursorID);
  ShowFrame(gfCurAcur->Next());
}

void TCursor::Step(int amount) {
  if (gfIsMyCursor == 0 || gfBusyCounter <= 0 || gfCurAcur == nullptr) return;
  if (amount > 0) {
    gfStepCount += amount;
    if (gfStepCount > kStepsPerFrame) {
      // The surplus is dropped: steps of 8 count 8, 16, 24, and the third moves the frame and
      // restarts from 0.
      gfStepCount = 0;
      ShowFrame(gfCurAcur->Next());
    }
  } else {
    // The amount is zero or negative here, so subtracting adds its size: -10 counts as 10, and the
    // frames run backwards.
    gfStepCount -= amount;
    if (gfStepCount > kStepsPerFrame) {
      gfStepCount = 0;
      ShowFrame(gfCurAcur->Previous());
    }
  }
}

void TCursor::Done() {
  if (gfBusyCounter <= 0) return;
  if (--gfBusyCounter > 0 || gfCurAcur == nullptr) return;
  DiscardAnimation();
  if (gfIsMyCursor != 0) InitCursor();
}

int TCursor::QueryLockLevel() { return gfLockLevel; }
int TCursor::QueryBusyCounter() { return gfBusyCounter; }
int TCursor::QueryStepCount() { return gfStepCount; }
bool TCursor::QueryIsMyCursor() { return gfIsMyCursor != 0; }
const Tacur* TCursor::QueryAnimatedCursor() { return gfCurAcur; }
