// Inside the Window Manager stand-in: the window and group records, the
// window layer, and what MacWindows.cpp and the compositor
// (WindowCompositor.cpp) share. Not for callers above platform/. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/WindowFrames.h"

typedef struct _cairo cairo_t;

struct OpaqueWindowGroupRef {
  CGWindowLevel level;
  WindowGroupAttributes attributes = 0;
  WindowRef owner = nullptr;
  bool own = false;  // made by CreateWindowGroup, not one of the class groups
};

struct OpaqueWindowPtr {
  WindowClass wclass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  HIWindowAvailability availability = 0;
  WindowGroupRef group = nullptr;
  SInt16 kind = 0;
  SRefCon refCon = 0;
  std::string title;  // UTF-8
  Rect content{0, 0, 0, 0};  // global
  bool visible = false;
  bool hilited = false;
  bool collapsed = false;
  CGrafPtr port = nullptr;
  RgnHandle update = nullptr;  // relative to the content's top-left
  bool inUpdate = false;
  WindowDefUPP defProc = nullptr;
  Rect userState{0, 0, 0, 0};
  Rect standardState{0, 0, 0, 0};
  bool hasStandardState = false;
  WindowRef sheetParent = nullptr;
  WindowActivationScope scope = kWindowActivationScopeAll;
  float alpha = 1;  // the compositor lays the window over at this opacity
  bool modified = false;  // the document behind it has unsaved changes
  std::string proxyPath;  // the file the window stands for (its proxy icon); empty: none
  // An OpenGL surface over the content: the last frame read, and one waiting.
  bool glAttached = false;
  bool framePending = false;
  vxo::carbon::WindowFrame pending{};
  std::vector<UInt32> front;
  int frontWidth = 0, frontHeight = 0;
  // The pixel memory the front is an unscaled copy of, none otherwise.
  const UInt32* frontFrom = nullptr;
};

namespace vxo::carbon::windows {

constexpr SInt16 kTitleBarHeight = 22;
constexpr SInt16 kBorder = 1;
constexpr SInt16 kGrowBoxSize = 15;
constexpr SInt16 kBoxSize = 12;
constexpr SInt16 kBoxTop = 5;
constexpr SInt16 kCloseBoxLeft = 8, kCollapseBoxLeft = 26, kZoomBoxLeft = 44;

struct Layer {
  std::vector<WindowRef> windows;  // front to back
  WindowRef active = nullptr;
  WindowRef focus = nullptr;
  int screenFreeze = 0;
  int beeps = 0;
  ThemeCursor cursor = kThemeArrowCursor;
  int lastClickCount = 0;
  struct Activation {
    WindowRef window;
    bool active;
  };
  std::vector<Activation> activations;  // activate events waiting, oldest first
  bool initialised = false;
  int composes = 0;
};

// MacWindows.cpp.
Layer& L();
bool Known(WindowRef w);
bool HasTitleBar(WindowRef w);
bool HasBorder(WindowRef w);
Rect Structure(WindowRef w);
Rect TitleBar(WindowRef w);
bool HasBox(WindowRef w, WindowPartCode part);
Rect BoxOf(WindowRef w, WindowPartCode part);
// Something on the desktop changed: the whole window layer, or one
// window's structure where it is now.
void Changed();
void Changed(WindowRef w);

// WindowCompositor.cpp.
void SetRGB(cairo_t* cr, UInt32 rgb);
// Tells a swapped frame's owner that its pixels were read.
void ReadFrame(WindowRef w);
void Compose(UInt32* pixels, int width, int height, int stride);

}  // namespace vxo::carbon::windows
