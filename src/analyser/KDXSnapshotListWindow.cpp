/*
 * Runs a floating window that holds one snapshot list, with a scroll bar and an optional popup in
 * a 14-pixel column at its right. FinishConstruction needs fList in place; it creates the bar,
 * shows the window and registers a quit hook, which the destructor removes. Size changes go
 * through SizeWindow to ResizeWidgets, which lays out the widgets, refreshes the scroll range and
 * sets fNeedsFullRedraw. DrawContent paints only while that flag is set and then clears it.
 */
#include "analyser/KDXSnapshotListWindow.h"

#include <cctype>
#include <map>
#include <string>

#include "analyser/KDXSnapshotController.h"
#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXWindowPopupWidget.h"

namespace {

constexpr SInt32 kColumn = 14;
constexpr short kMessageDialog = 147;

// Quit hooks carry a 32-bit reference: windows are found by a number.
std::map<UInt32, KDXSnapshotListWindow*>& Windows() {
  // A function-local static is built on first use, so the map exists however early a window asks
  // for it.
  static std::map<UInt32, KDXSnapshotListWindow*> windows;
  return windows;
}
UInt32 gNextReference = 1;

struct ChooserTypes {
  OSType type;
  const char* extension;
};

// The chooser's filter: a file of the list's Finder type or extension.
Boolean OfferListFile(CInfoPBPtr pb, void* data) {
  const auto* types = static_cast<const ChooserTypes*>(data);
  if (pb == nullptr || types == nullptr) return false;
  if (pb->hFileInfo.ioFlFndrInfo.fdType == types->type) return true;
  const unsigned char* name = pb->hFileInfo.ioNamePtr;
  if (name == nullptr || types->extension == nullptr) return false;
  // The name is a Pascal string: the first byte is its length and the text starts after it.
  const std::string file(reinterpret_cast<const char*>(name) + 1, name[0]);
  const std::string extension(types->extension);
  // The name must be longer than the extension, so a file called just ".abc" does not match
  // ".abc".
  if (file.size() <= extension.size()) return false;
  // Compares the tails without regard to case. The UInt8 casts matter because tolower is undefined
  // for negative char values.
  for (size_t i = 0; i < extension.size(); ++i)
    if (std::tolower(UInt8(file[file.size() - extension.size() + i])) != std::tolower(UInt8(extension[i])))
      return false;
  return true;
}

}  // namespace

void KDXConstrainSnapshotListSize(long& width, long& height, SInt32 baselineSkip) {
  if (width < 125) width = 125;
  const long h = baselineSkip + 2;
  if (height < h + 80) height = h + 80;
  // Rounds the list area to the nearest whole row, half a row upward. With 16-pixel rows and a
  // baseline skip of 14, h is 16: a height of 100 gives 16 + 5 * 16 = 96, and 105 gives 16 + 6 *
  // 16 = 112.
  height = h + ((height - h + kKDXSnapshotRowHeight / 2) / kKDXSnapshotRowHeight) * kKDXSnapshotRowHeight;
}

KDXFont KDXBoldStandardGUIFont() {
  return KDXFont(gStandardGUIFontName[0] != '\0' ? gStandardGUIFontName : nullptr, gStandardGUIFontSize,
                 KDXFont::kBold);
}

void KDXShowSnapshotMessage(const char* text) {
  KDXMessageDialog message(kMessageDialog, 0, 0);
  message.SetText(4, text, -1);
  message.PoseModal();
}

KDXSnapshotListWindow::KDXSnapshotListWindow(const KDXString& title)
    : KDXWidgetWindow(KDXRect(), title, floatZoomGrowProc, 1) {}

KDXSnapshotListWindow::~KDXSnapshotListWindow() {
  if (gApplication != nullptr) gApplication->RemoveQuitHook(sQuitHookHelper, fQuitReference);
  Windows().erase(fQuitReference);
  if (fScroll != nullptr) RemoveWidget(fScroll);
  fScroll = nullptr;
}

void KDXSnapshotListWindow::FinishConstruction(void (*scrollHelper)(void*, double)) {
  KDXRect content;
  QueryBounds(content);
  fScroll = new KDXScrollBarWidget(
      KDXRect(content.top + 16, content.right - kColumn, content.right + 2, content.bottom - 13),
      KDXString("List Scroller"), this);
  fScroll->SetHelper(scrollHelper);
  fScroll->SetReference(fList);
  fScroll->SetStepSize(1.0);
  fList->SetScrollBar(fScroll);
  Show();
  if (fWindPtr != nullptr) {
    ResizeWidgets(content);
    const Rect grow = KDXRect(content.bottom - 15, content.right - 15, content.right, content.bottom);
    InvalWindowRect(fWindPtr, &grow);
  }
  fNeedsFullRedraw = 1;
  fQuitReference = gNextReference++;
  Windows()[fQuitReference] = this;
  if (gApplication != nullptr) gApplication->AddQuitHook(sQuitHookHelper, fQuitReference);
}

// A number no longer in the map answers 0, so a late call for a destroyed window never touches a
// dead pointer.
SInt16 KDXSnapshotListWindow::sQuitHookHelper(UInt32 window) {
  const auto found = Windows().find(window);
  return found != Windows().end() ? SInt16(found->second->CheckSnapshotsForSave(1)) : 0;
}

// On cancel the caller's file is left unchanged. The auto-hide windows are hidden before the
// chooser and shown again after it, whichever way it ends.
bool KDXSnapshotListWindow::ChooseFile(CFStringRef key, OSType type, const char* extension, FSSpec& file) {
  OSType types[1] = {type};
  ChooserTypes offered{type, extension};
  StandardFileReply reply{};
  if (gAutoHideWindowsProc != nullptr) gAutoHideWindowsProc();
  const bool chosen = CustomGetFile(key, nullptr, OfferListFile, 1, types, &reply, 0, Point{-1, -1}, nullptr,
                                    reinterpret_cast<void*>(&mySFFilter), nullptr, nullptr, &offered);
  if (gAutoShowWindowsProc != nullptr) gAutoShowWindowsProc();
  if (chosen) file = reply.sfFile;
  return chosen;
}

void KDXSnapshotListWindow::ReportUnreadableFile(const FSSpec& file, const char* what) {
  const std::string name(reinterpret_cast<const char*>(file.name) + 1, file.name[0]);
  const std::string text = "The file \"" + name + "\" could not be read as " + what + ".";
  dprintf_level(1, "Snapshot list: %s\n", text.c_str());
  KDXYesNoDialog dialog{KDXString(text.c_str())};
  dialog.SetOkButtonText(KDXString("OK"));
  dialog.HideCancel();
  dialog.PresentDialog();
}

void KDXSnapshotListWindow::UpdateScrollBar(bool toEnd) {
  if (fScroll == nullptr || fList == nullptr) return;
  const long count = fList->QueryCount();
  // The maximum is the last record's index but at least 1: ten records give 9, one or none gives
  // 1.
  fScroll->SetMaximum(count > 1 ? double(count - 1) : 1.0);
  fScroll->SetSpan(double(fList->QueryVisibleRows() - 1));
  fScroll->SetStepSize(1.0);
  if (toEnd) fScroll->SetValue(double(count), 1);
}

void KDXSnapshotListWindow::ResizeWidgets(const KDXRect& r) {
  if (fList == nullptr) return;
  KDXWidgetHost::SetBounds(r);
  // The list gets its bounds before UpdateScrollBar runs, because the bar's span comes from the
  // rows visible at the new height. For a width of 269 the list ends at 255 and the bar runs from
  // 255 to 271.
  fList->SetWidgetBounds(KDXRect(r.top, r.left, r.right - kColumn, r.bottom));
  if (fScroll != nullptr) fScroll->SetWidgetBounds(KDXRect(r.top + 14, r.right - kColumn, r.right + 2, r.bottom - 13));
  UpdateScrollBar(false);
  if (fPopup != nullptr) fPopup->SetWidgetBounds(KDXRect(0, r.right - kColumn, r.right + 2, 15));
  if (fWindPtr != nullptr) {
    const Rect all = r;
    InvalWindowRect(fWindPtr, &all);
  }
  fNeedsFullRedraw = 1;
  // A hidden window is not drawn here; the flag stays set for its next DrawContent.
  if (IsVisible()) Draw();
}

void KDXSnapshotListWindow::Constrain(long& width, long& height, int) {
  KDXConstrainSnapshotListSize(width, height, KDXBoldStandardGUIFont().GetBaselineskip());
}

KDXRect& KDXSnapshotListWindow::ConstrainBounds(KDXRect& r) {
  KDXRect largest;
  QueryMaximumWindowBounds(largest);
  // The clip comes before the minimum size, so r can still end up larger than the clipped
  // rectangle. Top and left stay as the clip left them.
  r = r & largest;
  long width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
  Constrain(width, height, 0);
  // The constrained size itself: one pixel less would shrink the window
  // a little at every resize and restore.
  r.right = r.left + SInt32(width);
  r.bottom = r.top + SInt32(height);
  return r;
}

void KDXSnapshotListWindow::GetZoomOutBounds(KDXRect& r) {
  QueryWindowPhysicalBounds(r);
  // The right edge stays in place and the left one moves, for a width of 269; the height follows
  // the record count, or one row without a list.
  r.left = r.right - 269;
  const long rows = fList != nullptr ? fList->QueryCount() : 1;
  r.bottom = r.top + kKDXSnapshotRowHeight * SInt32(rows) + KDXBoldStandardGUIFont().GetBaselineskip();
}

void KDXSnapshotListWindow::DrawContent() {
  if (!fNeedsFullRedraw) return;
  KDXRect all;
  QueryBounds(all);
  const KDXFont bold = KDXBoldStandardGUIFont();
  FocusBacking();
  NeutralizeBackground(all);
  bold.SetCurrent();
  UnfocusBacking();
  KDXWidgetWindow::DrawContent();
  fNeedsFullRedraw = 0;
}

void KDXSnapshotListWindow::SizeWindow(short width, short height, int) {
  // The base class resizes first, then the widgets are laid out in coordinates starting at 0, 0.
  // The third argument is ignored.
  KDXWidgetWindow::SizeWindow(width, height, 0);
  ResizeWidgets(KDXRect(0, 0, width, height));
  PositionChanged();
}
