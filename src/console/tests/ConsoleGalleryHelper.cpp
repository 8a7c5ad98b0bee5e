// console_gallery_helper: the console gallery (ConsoleGallery.h) as the
// one DITL pane of a multi-pane window on the desktop, driven by the
// classic loop, for the gallery test under Xvfb. Not a test itself: the
// test drives it with the mouse and the keyboard from outside.
//
//   console_gallery_helper TOP LEFT [SECONDS]
//
// The window's content is TOP LEFT (global) and as large as the pane.
// The window reacts as a console pane does: a press on a tab strip still
// down 40 ticks after the click is a hold, which opens the mixer tabs'
// presets and drags the box tabs. Listens as 'vxCG'. Prints, one line
// each and flushed:
//   "ready TOP LEFT BOTTOM RIGHT"   the content, global, once shown
//   "tab TAG N"                     a click left tab N current on a strip
//   "hold TAG"                      a press on it became a hold
//   "presets FOLDER mix N"          the preset menu opened for mix N (then closed)
//   "drop N"                        a hold-drag ended at drop position N
//   "entry"                         a typed entry opened
//   "renamed TAG TEXT"              a plaque's handler took a new name
//   "quit"                          on the quit Apple event
// Exit status: 0 after a quit event, 2 bad usage or no window, 3 the time
// limit (default 10 s) passed first.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/tests/DesktopHelperLoop.h"
#include "ConsoleGallery.h"
#include "console/KDXConsolePresetHandlers.h"
#include "console/KDXHierarchicalParamServer.h"
#include "console/KDXInsetNamePlaque.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXMultiWidgetHostWindow.h"

namespace {

constexpr UInt32 kHoldTicks = 40;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string TagText(UInt32 tag) {
  return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

class Rename : public KDXStringUpdateHandler {
 public:
  explicit Rename(std::string tag) : fTag(std::move(tag)) {}
  int HandleUpdate(const KDXString& text) override {
    Say("renamed " + fTag + " " + (text.GetStorage() ? text.GetStorage() : ""));
    return 1;
  }

 private:
  std::string fTag;
};

// The mixer tabs' handler: the gallery has no mixes, so its blocks are the
// factory mix's, and every comparison holds.
class GalleryMixHandler : public KDXRoundedAlphaTabbedBevelPBH {
 public:
  KDXParamBlock GetBlock() override { return KDXOutgoingBlock(KDXImageOf(KDXDefaultMixConfigBlock())); }
  KDXParamBlock GetFactoryBlock() override { return KDXNativeBlock(KDXImageOf(KDXDefaultMixConfigBlock())); }
  void SetBlock(const UInt8*, size_t) override {}
  bool CompareBlock(const UInt8*, size_t) override { return true; }
  bool CompareWithFactoryBlock() override { return true; }
};

KDXTransparentHierarchicalParamPopup* gMixPresets = nullptr;

// While the mixer tabs' preset menu is open: says which library and mix it
// is for, then closes it with Escape.
void WatchPresetMenu(EventLoopTimerRef, void*) {
  MenuRef shown = vxo::menus::ShownMenu();
  if (shown == nullptr || gMixPresets == nullptr || shown != gMixPresets->QueryPopupMenu()->QueryMenu()->QueryMenuRef())
    return;
  KDXString folder;
  gMixPresets->QueryParamServer()->QueryLibraryFolder().GetLeafName(folder);
  long mix = -1;
  if (auto* pbh = dynamic_cast<KDXRoundedAlphaTabbedBevelPBH*>(gMixPresets->QueryHandler())) mix = pbh->fMappedIndex;
  Say(std::string("presets ") + folder.GetStorage() + " mix " + std::to_string(mix));
  Point mouse;
  GetGlobalMouse(&mouse);
  vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
}

void EntryOpened(const KDXRect&, const char*, void*) { Say("entry"); }

// The gallery as one DITL pane of a multi-pane window; it reacts to its
// strips as the console's panes do.
class GalleryPane : public KDXDITLWidgetHost {
 public:
  GalleryPane() : KDXDITLWidgetHost(console_gallery::kItemListId, console_gallery::gTable) {
    // The standard GUI font at the size of DITL panes, as the console's
    // panes draw.
    FocusBacking();
    KDXFont(gStandardGUIFontName, 9).SetCurrent();
    UnfocusBacking();
    for (UInt32 tag : {UInt32('nam1'), UInt32('nam2')})
      if (auto* plate = dynamic_cast<KDXInsetNamePlaque*>(FindWidget(tag)))
        plate->SetStringUpdateHandler(new Rename(TagText(tag)));
    if (auto* mixes = dynamic_cast<KDXRoundedAlphaTabbedBevel*>(FindWidget('mtab'))) {
      mixes->CreateParamsPopup("Mixer", 'mxer');
      gMixPresets = mixes->QueryParamsPopup();
      gMixPresets->SetHandler(new GalleryMixHandler);
      for (long i = 0; i < mixes->QueryNumberOfTabs(); ++i) mixes->SetTabMap(i, i);
    }
  }

  short HitTestWidgets(TWind* window, const KDXPoint& p) override {
    const short hit = KDXDITLWidgetHost::HitTestWidgets(window, p);
    KDXWidget* w = hit >= 0 ? GetNthWidget(hit) : nullptr;
    auto* strip = dynamic_cast<KDXRoundedAlphaTabbedBevel*>(w);
    if (strip == nullptr) return hit;
    const UInt32 tag = TagOf(w);
    Say("tab " + TagText(tag) + " " + std::to_string(strip->QueryCurrentTab()));
    const UInt32 start = TickCount();
    while (StillDown() && TickCount() - start <= kHoldTicks) GiveApplicationTime();
    if (!StillDown() || tag == 'btnb') return hit;
    Say("hold " + TagText(tag));
    if (tag == 'mtab')
      strip->DoParamPopup(window, p);
    else
      Say("drop " + std::to_string(strip->HandleDrag(window, p)));
    return hit;
  }

 private:
  UInt32 TagOf(KDXWidget* w) {
    for (UInt32 tag : {UInt32('btab'), UInt32('btnb'), UInt32('mtab')})
      if (FindWidget(tag) == w) return tag;
    return 0;
  }
};

class GalleryWindow : public KDXMultiWidgetHostWindow {
 public:
  GalleryWindow(SInt32 top, SInt32 left)
      : KDXMultiWidgetHostWindow(KDXRect(top, left, left + 100, top + 100), KDXString("Console Gallery"),
                                 documentProc, 0) {
    AddPane(new GalleryPane);
    ActivateNthHost(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: console_gallery_helper TOP LEFT [SECONDS]\n");
    return 2;
  }
  const double seconds = argc == 4 ? std::atof(argv[3]) : 10;
  vxo::carbon::StartDesktop();
  desktop_helper::InstallQuitHandler();
  if (vxo::ae::ListenAs('vxCG') != noErr) {
    std::fprintf(stderr, "console_gallery_helper: cannot listen for Apple events\n");
    return 2;
  }
  // The item list, opened as a resource file of the helper's own.
  const std::string path = std::filesystem::temp_directory_path() /
                           ("console-gallery-" + std::to_string(getpid()) + ".rsrc.txt");
  std::ofstream(path) << console_gallery::ItemListText();
  const SInt16 file = vxo::OpenResourceFile(path.c_str());
  std::filesystem::remove(path);
  if (file == -1) return 2;
  EventLoopTimerRef watch = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 30, kEventDurationSecond / 30,
                        NewEventLoopTimerUPP(WatchPresetMenu), nullptr, &watch);
  KDXSetPopupEntryObserver(EntryOpened, nullptr);

  // On the heap: the window manager deletes the windows still listed.
  if (GetResource('DITL', console_gallery::kItemListId) == nullptr) return 2;
  auto* window = new GalleryWindow(std::atoi(argv[1]), std::atoi(argv[2]));
  if (window->GetWindowRef() == nullptr) return 2;
  window->Show();
  window->Draw();
  Rect content{0, 0, 0, 0};
  GetWindowBounds(window->GetWindowRef(), kWindowContentRgn, &content);
  std::printf("ready");
  desktop_helper::PrintRect(content);
  std::printf("\n");
  std::fflush(stdout);

  const bool quit = desktop_helper::RunUntilQuit(seconds);
  delete window;  // and its pane with its widgets
  vxo::ae::StopListening();
  return quit ? 0 : 3;
}
