// console_gallery_helper: the console gallery (ConsoleGallery.h) laid out
// from its item list in a widget window on the desktop, driven by the
// classic loop, for the gallery test under Xvfb. Not a test itself: the
// test drives it with the mouse and the keyboard from outside.
//
//   console_gallery_helper TOP LEFT [SECONDS]
//
// The window's content is TOP LEFT (global) and as large as the items.
// The window reacts as a console pane does: a press on a tab strip still
// down 40 ticks after the click is a hold, which opens the mixer tabs'
// presets and drags the box tabs. Listens as 'vxCG'. Prints, one line
// each and flushed:
//   "ready TOP LEFT BOTTOM RIGHT"   the content, global, once shown
//   "tab TAG N"                     a click left tab N current on a strip
//   "hold TAG"                      a press on it became a hold
//   "presets FOLDER mix N"          the preset popup opened for mix N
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

#include "../../../apps/vxoconsole/tests/DesktopHelperLoop.h"
#include "ConsoleGallery.h"
#include "console/KDXConsolePresetHandlers.h"
#include "console/KDXInsetNamePlaque.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/KDXWidgetWindow.h"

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

bool OpenPresets(KDXHierarchicalParamPopup& popup, const KDXPoint&, void*) {
  long mix = -1;
  if (auto* pbh = dynamic_cast<KDXRoundedAlphaTabbedBevelPBH*>(popup.QueryHandler())) mix = pbh->fMappedIndex;
  Say("presets " + popup.QueryFolder() + " mix " + std::to_string(mix));
  return true;
}

void EntryOpened(const KDXRect&, const char*, void*) { Say("entry"); }

class GalleryWindow : public KDXWidgetWindow {
 public:
  GalleryWindow(SInt32 top, SInt32 left, const KDXRect& size)
      : KDXWidgetWindow(KDXRect(top, left, left + size.right, top + size.bottom), KDXString("Console Gallery"),
                        documentProc, 0) {}
  // A widget window does not own its widgets: the ones it made go first.
  ~GalleryWindow() override {
    while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
  }

  // The items of the list, made by their creators with this window as host,
  // on the standard GUI font at the size of DITL panes, as the console's
  // panes draw.
  bool Build() {
    FocusBacking();
    KDXFont(gStandardGUIFontName, 9).SetCurrent();
    UnfocusBacking();
    Handle list = GetResource('DITL', console_gallery::kItemListId);
    if (list == nullptr) return false;
    std::vector<KDXDITLItem> items;
    KDXReadDITLItems(reinterpret_cast<const UInt8*>(*list), size_t(GetHandleSize(list)), items);
    for (const KDXDITLItem& item : items) {
      const UInt32 tag = KDXDITLItemTag(item);
      const KDXWidgetDescriptor* d = tag != 0 ? KDXFindDescriptor(console_gallery::gTable, tag) : nullptr;
      if (d == nullptr || d->creator == nullptr) continue;
      if (KDXWidget* w = d->creator(item.bounds, KDXString(d->label), this, d->params)) fTags.push_back({w, tag});
    }
    for (auto& [w, tag] : fTags) {
      if (auto* plate = dynamic_cast<KDXInsetNamePlaque*>(w)) plate->SetStringUpdateHandler(new Rename(TagText(tag)));
      if (tag == 'mtab') {
        auto* strip = static_cast<KDXRoundedAlphaTabbedBevel*>(w);
        strip->CreateParamsPopup("Mixer", 'mxer');
        strip->QueryParamsPopup()->SetHandler(new KDXMixConfigHandler(nullptr));
        for (long i = 0; i < strip->QueryNumberOfTabs(); ++i) strip->SetTabMap(i, i);
      }
    }
    return true;
  }

  short HitTestWidgets(TWind* window, const KDXPoint& p) override {
    const short hit = KDXWidgetWindow::HitTestWidgets(window, p);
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
  UInt32 TagOf(KDXWidget* w) const {
    for (auto& [widget, tag] : fTags)
      if (widget == w) return tag;
    return 0;
  }
  std::vector<std::pair<KDXWidget*, UInt32>> fTags;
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
  KDXSetParamPopupOpener(OpenPresets, nullptr);
  KDXSetPopupEntryObserver(EntryOpened, nullptr);

  // On the heap: the window manager deletes the windows still listed.
  auto* window = new GalleryWindow(std::atoi(argv[1]), std::atoi(argv[2]), KDXRect(0, 0, 430, 240));
  if (window->GetWindowRef() == nullptr || !window->Build()) return 2;
  window->Show();
  window->Draw();
  Rect content{0, 0, 0, 0};
  GetWindowBounds(window->GetWindowRef(), kWindowContentRgn, &content);
  std::printf("ready");
  desktop_helper::PrintRect(content);
  std::printf("\n");
  std::fflush(stdout);

  const bool quit = desktop_helper::RunUntilQuit(seconds);
  delete window;  // and its widgets with it
  vxo::ae::StopListening();
  return quit ? 0 : 3;
}
