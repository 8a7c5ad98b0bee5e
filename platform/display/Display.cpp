#include "platform/display/Display.h"

#include <SDL.h>
#include <cairo.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cf/CFFileDescriptorSource.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/core/Clock.h"
#include "platform/display/X11Connection.h"

namespace vxo::display {
namespace {

constexpr int kDefaultWidth = 1600;
constexpr int kDefaultHeight = 1000;
constexpr int kMinSide = 320;
constexpr int kMaxSide = 8192;
// About one frame of a 60 Hz screen; also how soon a SIGUSR1 is answered.
// The presenter's timer serves headless and a window not on X; a window on
// X is presented at the end of each run-loop pass instead.
constexpr double kPresentInterval = 1.0 / 60;
constexpr double kHeadlessPollInterval = 0.1;
constexpr double kStatsInterval = 1;

// The Event Manager's modifier bits (this layer sits below it).
constexpr UInt16 cmdKey = 1 << 8, shiftKey = 1 << 9, alphaLock = 1 << 10, optionKey = 1 << 11,
                 controlKey = 1 << 12;

void Log(const char* format, const char* a, const char* b = "") {
  std::fprintf(stderr, "display: ");
  std::fprintf(stderr, format, a, b);
  std::fprintf(stderr, "\n");
}

struct State {
  bool started = false;
  bool headless = true;
  bool held = false;
  ComposeProc compose = nullptr;
  ComposeProc menuBar = nullptr;
  InputProc input = nullptr;
  std::vector<UInt32> pixels;
  int width = 0, height = 0;
  // Desktop coordinates: changed and not composed yet; composed and not
  // presented yet; and, during a compose, the part being composed.
  cairo_region_t* damage = nullptr;
  cairo_region_t* unpresented = nullptr;
  cairo_region_t* composing = nullptr;
  DisplayStats stats;
  long changes = 0, changesSeen = 0;  // damage reports, and as the presenter last saw them
  const char* statsPath = nullptr;
  double statsWritten = 0;
  SDL_Window* window = nullptr;
  SDL_Surface* source = nullptr;  // the desktop's pixels, as SDL sees them
  bool surfaceFailed = false;     // logged once
  SDL_Cursor* cursor = nullptr;   // ours; null while the system arrow shows
  const char* snapshotPath = nullptr;
  // A window on X: its connection, followed by a run-loop source, and the
  // snapshot request's pipe (written by the signal handler) as another.
  void* xDisplay = nullptr;
  std::unique_ptr<vxo::cf::FileDescriptorSource> xEvents;
  int snapshotPipe[2] = {-1, -1};
  std::unique_ptr<vxo::cf::FileDescriptorSource> snapshotRequests;
  // SDL's modifier state as of the last key event served: what the keys
  // held when the event being served happened. SDL_GetModState() is the
  // state after every event SDL has read so far, which for a click read
  // in one batch with a later key release would drop the held Shift.
  UInt16 keyMods = 0;
  // The secondary (right) button is down: its click is a Control-click,
  // controlKey held from its press through its release.
  bool secondaryDown = false;
};

State& S() {
  static State* s = new State;
  return *s;
}

volatile std::sig_atomic_t gSnapshotRequested = 0;
volatile std::sig_atomic_t gSnapshotPipe = -1;  // the pipe's write end, when the requests have a source

void OnSnapshotSignal(int) {
  gSnapshotRequested = 1;
  const int saved = errno;
  const char byte = 0;
  // Full means a request is waiting already.
  if (gSnapshotPipe >= 0) (void)!write(gSnapshotPipe, &byte, 1);
  errno = saved;
}

bool ParseSize(const char* text, ScreenSize& out) {
  if (text == nullptr) return false;
  int w = 0, h = 0;
  char trailing = 0;
  if (std::sscanf(text, "%dx%d%c", &w, &h, &trailing) != 2) return false;
  if (w < kMinSide || w > kMaxSide || h < kMinSide || h > kMaxSide) return false;
  out = ScreenSize{w, h};
  return true;
}

// A damage region of many small rectangles clips and presents slower than
// its bounding box; past this many the box is used.
constexpr int kMaxRects = 256;

cairo_region_t* Region(cairo_region_t*& region) {
  if (region == nullptr) region = cairo_region_create();
  return region;
}

void AddRect(cairo_region_t*& region, int left, int top, int right, int bottom) {
  const ScreenSize size = QueryScreenSize();
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, size.width), bottom = std::min(bottom, size.height);
  if (right <= left || bottom <= top) return;
  const cairo_rectangle_int_t r{left, top, right - left, bottom - top};
  if (&region == &S().damage) ++S().changes;
  cairo_region_t* into = Region(region);
  cairo_region_union_rectangle(into, &r);
  if (cairo_region_num_rectangles(into) > kMaxRects) {
    cairo_rectangle_int_t box;
    cairo_region_get_extents(into, &box);
    cairo_region_destroy(into);
    region = cairo_region_create_rectangle(&box);
  }
}

void AddWhole(cairo_region_t*& region) {
  const ScreenSize size = QueryScreenSize();
  AddRect(region, 0, 0, size.width, size.height);
}

void EnsurePixels() {
  State& s = S();
  if (!s.pixels.empty()) return;
  ScreenSize size = QueryScreenSize();
  s.width = size.width;
  s.height = size.height;
  s.pixels.assign(size_t(s.width) * size_t(s.height), 0xFF808080u);
  AddWhole(s.damage);
}

void ComposeIfInvalid() {
  State& s = S();
  EnsurePixels();
  if (s.held || cairo_region_is_empty(Region(s.damage))) return;
  cairo_region_t* area = s.damage;
  s.damage = cairo_region_create();
  ++s.stats.composes;
  s.composing = area;
  if (s.compose != nullptr) s.compose(s.pixels.data(), s.width, s.height, s.width * 4);
  if (s.menuBar != nullptr) s.menuBar(s.pixels.data(), s.width, s.height, s.width * 4);
  s.composing = nullptr;
  cairo_region_union(Region(s.unpresented), area);
  cairo_region_destroy(area);
}

// True when it presented (and so made calls on the window system).
bool Present() {
  State& s = S();
  if (s.window == nullptr) return false;
  std::vector<DisplayRect> frame = TakeFrame();
  if (frame.empty()) return false;
  // The window's own framebuffer (shared memory under X11): only the
  // changed rectangles are copied and sent.
  SDL_Surface* screen = SDL_GetWindowSurface(s.window);
  if (screen == nullptr) {
    if (!s.surfaceFailed) Log("cannot present to the SDL window (%s%s)", SDL_GetError());
    s.surfaceFailed = true;
    return true;
  }
  std::vector<SDL_Rect> rects;
  rects.reserve(frame.size());
  for (const DisplayRect& r : frame) {
    SDL_Rect from{r.left, r.top, r.right - r.left, r.bottom - r.top};
    SDL_Rect to = from;
    SDL_BlitSurface(s.source, &from, screen, &to);
    rects.push_back(from);
  }
  SDL_UpdateWindowSurfaceRects(s.window, rects.data(), int(rects.size()));
  return true;
}

void Deliver(const InputEvent& e) {
  if (S().input != nullptr) S().input(e);
}

UInt16 ModifiersOf(UInt16 sdl) {
  UInt16 m = 0;
  if (sdl & KMOD_CTRL) m |= cmdKey;
  if (sdl & KMOD_SHIFT) m |= shiftKey;
  if (sdl & KMOD_ALT) m |= optionKey;
  if (sdl & KMOD_GUI) m |= controlKey;
  if (sdl & KMOD_CAPS) m |= alphaLock;
  return m;
}

void ServeSDLEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) S().keyMods = UInt16(e.key.keysym.mod);
    InputEvent in{};
    in.modifiers = ModifiersOf(S().keyMods);
    if (S().secondaryDown) in.modifiers |= controlKey;
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) break;
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::mouseDown : InputEvent::mouseUp;
        in.button = e.button.button == SDL_BUTTON_RIGHT ? 2 : 1;
        if (in.button == 2) {
          if (in.kind == InputEvent::mouseDown) S().secondaryDown = true;
          else if (!S().secondaryDown) break;  // its press went elsewhere
          in.modifiers |= controlKey;
          if (in.kind == InputEvent::mouseUp) S().secondaryDown = false;
        }
        in.h = SInt16(e.button.x);
        in.v = SInt16(e.button.y);
        in.clickCount = e.button.clicks;
        Deliver(in);
        break;
      case SDL_MOUSEMOTION:
        in.kind = InputEvent::mouseMoved;
        in.h = SInt16(e.motion.x);
        in.v = SInt16(e.motion.y);
        Deliver(in);
        break;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        in.kind = InputEvent::wheel;
        in.h = SInt16(x);
        in.v = SInt16(y);
        if (e.wheel.y != 0) {
          in.wheelAxis = 1;
          in.wheelDelta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
          Deliver(in);
        }
        if (e.wheel.x != 0) {
          in.wheelAxis = 0;
          // SDL's positive x is to the right; the Mac's positive horizontal delta is to the left.
          in.wheelDelta = -(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.x : e.wheel.x);
          Deliver(in);
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        UInt8 code = 0, ch = 0;
        UInt16 mods = 0;
        if (!MapKey(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod, &code, &ch, &mods)) break;
        in.kind = e.type == SDL_KEYUP ? InputEvent::keyUp : (e.key.repeat ? InputEvent::autoKey : InputEvent::keyDown);
        in.keyCode = code;
        in.charCode = ch;
        in.modifiers = mods;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        in.h = SInt16(x);
        in.v = SInt16(y);
        Deliver(in);
        break;
      }
      case SDL_WINDOWEVENT:
        // The window lost what it showed: send it all again (nothing changed, nothing to compose).
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) AddWhole(S().unpresented);
        break;
      default:
        break;
    }
  }
}

// The counters as "NAME VALUE" lines, rewritten about once a second
// (beside the file and renamed, so a reader never sees half of it).
void WriteStats() {
  State& s = S();
  const double now = CFAbsoluteTimeGetCurrent();
  if (s.statsPath == nullptr || now - s.statsWritten < 1) return;
  s.statsWritten = now;
  std::string temporary = std::string(s.statsPath) + ".part";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) return;
  std::fprintf(f, "time %.3f\ncomposes %ld\npresents %ld\npresented_pixels %lld\nchanged_frames %ld\n", now,
               s.stats.composes, s.stats.presents, s.stats.presentedPixels, s.stats.changedFrames);
  const bool ok = std::fclose(f) == 0 && std::rename(temporary.c_str(), s.statsPath) == 0;
  if (!ok) std::remove(temporary.c_str());
}

void ServeSnapshotRequest() {
  State& s = S();
  if (!gSnapshotRequested) return;
  gSnapshotRequested = 0;
  if (s.snapshotPath != nullptr && !WriteSnapshot(s.snapshotPath))
    Log("VXO_SNAPSHOT: cannot write %s%s", s.snapshotPath);
}

// A frame in which something changed, shown or not.
void CountFrame() {
  State& s = S();
  if (s.changes != s.changesSeen) ++s.stats.changedFrames;
  s.changesSeen = s.changes;
}

void OnTimer(CFRunLoopTimerRef, void*) {
  ServeSnapshotRequest();
  CountFrame();
  Pump();
  WriteStats();
}

// A window on X, at the end of each run-loop pass: presents what changed
// and serves the input Xlib has queued. A pass with nothing to do makes no
// call on the window system: the connection's source serves what arrives
// on the socket, and only events Xlib read during other calls (a present
// reads the server's replies, and events with them) are looked for here.
void OnBeforeWaiting(CFRunLoopObserverRef, CFRunLoopActivity, void*) {
  State& s = S();
  CountFrame();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
      x11::EventsQueued(s.xDisplay))
    ServeSDLEvents();
  if (Present()) ServeSDLEvents();
}

void OnSnapshotRequests() {
  char bytes[64];
  while (read(S().snapshotPipe[0], bytes, sizeof bytes) > 0) {
  }
  ServeSnapshotRequest();
}

void OnStatsTimer(CFRunLoopTimerRef, void*) { WriteStats(); }

void OnSnapshotTimer(CFRunLoopTimerRef, void*) { ServeSnapshotRequest(); }

// Presents at the end of each pass and serves the X connection as a
// source; false (nothing installed) when the window is not on X.
bool InstallPassPresenter() {
  State& s = S();
  const int fd = x11::ConnectionOf(s.window, &s.xDisplay);
  if (fd < 0) return false;
  s.xEvents = std::make_unique<vxo::cf::FileDescriptorSource>(fd, [] { ServeSDLEvents(); });
  if (s.xEvents->Source() == nullptr) {
    s.xEvents.reset();
    return false;
  }
  CFRunLoopRef main = CFRunLoopGetMain();
  CFRunLoopAddSource(main, s.xEvents->Source(), kCFRunLoopCommonModes);
  CFRunLoopObserverRef observer =
      CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting, true, 0, OnBeforeWaiting, nullptr);
  CFRunLoopAddObserver(main, observer, kCFRunLoopCommonModes);
  CFRelease(observer);
  if (s.snapshotPath != nullptr && pipe2(s.snapshotPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    s.snapshotRequests = std::make_unique<vxo::cf::FileDescriptorSource>(s.snapshotPipe[0], OnSnapshotRequests);
    if (s.snapshotRequests->Source() != nullptr) {
      CFRunLoopAddSource(main, s.snapshotRequests->Source(), kCFRunLoopCommonModes);
      gSnapshotPipe = s.snapshotPipe[1];
    }
  }
  if (s.snapshotPath != nullptr && gSnapshotPipe < 0) {
    // No pipe: the request is looked for on a timer.
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kPresentInterval,
                                                   kPresentInterval, 0, 0, OnSnapshotTimer, nullptr);
    CFRunLoopAddTimer(main, timer, kCFRunLoopCommonModes);
    CFRelease(timer);
  }
  if (s.statsPath != nullptr) {
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kStatsInterval,
                                                   kStatsInterval, 0, 0, OnStatsTimer, nullptr);
    CFRunLoopAddTimer(main, timer, kCFRunLoopCommonModes);
    CFRelease(timer);
  }
  return true;
}

bool OpenSDLWindow() {
  State& s = S();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    Log("no SDL video (%s%s); running headless", SDL_GetError());
    return false;
  }
  s.window = SDL_CreateWindow("VXOConsole", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, s.width, s.height, 0);
  // The window's framebuffer, not a texture through a renderer: without a
  // GPU (Xvfb, most servers) the renderer is a software rasteriser that
  // uploads and draws the whole frame on every present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* screen = s.window != nullptr ? SDL_GetWindowSurface(s.window) : nullptr;
  if (screen != nullptr)
    s.source = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels.data(), s.width, s.height, 32, s.width * 4,
                                                  SDL_PIXELFORMAT_ARGB8888);
  if (s.source == nullptr) {
    Log("cannot open the SDL window (%s%s); running headless", SDL_GetError());
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // The desktop is opaque: copied, not blended.
  SDL_SetSurfaceBlendMode(s.source, SDL_BLENDMODE_NONE);
  AddWhole(s.unpresented);
  s.keyMods = UInt16(SDL_GetModState());
  return true;
}

}  // namespace

void SetCursorImage(const UInt16* image, const UInt16* mask, int hotH, int hotV) {
  State& s = S();
  if (s.headless || s.window == nullptr) return;
  SDL_Cursor* next = nullptr;
  if (image != nullptr && mask != nullptr) {
    // SDL takes the same two planes, rows of bytes, the leftmost pixel in the top bit.
    Uint8 data[32], bits[32];
    for (int row = 0; row < 16; row++) {
      data[row * 2] = Uint8(image[row] >> 8);
      data[row * 2 + 1] = Uint8(image[row]);
      bits[row * 2] = Uint8(mask[row] >> 8);
      bits[row * 2 + 1] = Uint8(mask[row]);
    }
    next = SDL_CreateCursor(data, bits, 16, 16, hotH < 0 || hotH > 15 ? 0 : hotH, hotV < 0 || hotV > 15 ? 0 : hotV);
  }
  SDL_SetCursor(next != nullptr ? next : SDL_GetDefaultCursor());
  if (s.cursor != nullptr) SDL_FreeCursor(s.cursor);
  s.cursor = next;
}

void ShowCursor(bool shown) {
  if (S().headless || S().window == nullptr) return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

ScreenSize QueryScreenSize() {
  static ScreenSize size = [] {
    ScreenSize s{kDefaultWidth, kDefaultHeight};
    const char* text = std::getenv("VXO_SCREEN");
    if (text != nullptr && !ParseSize(text, s)) {
      std::fprintf(stderr, "VXO_SCREEN=%s is not WxH (each %d to %d); using %dx%d\n", text, kMinSide, kMaxSide,
                   kDefaultWidth, kDefaultHeight);
      s = ScreenSize{kDefaultWidth, kDefaultHeight};
    }
    return s;
  }();
  return size;
}

void SetComposeProc(ComposeProc proc) {
  S().compose = proc;
  Invalidate();
}

void SetMenuBarProc(ComposeProc proc) {
  S().menuBar = proc;
  Invalidate();
}

void Invalidate() { AddWhole(S().damage); }

void InvalidateRect(int left, int top, int right, int bottom) { AddRect(S().damage, left, top, right, bottom); }

void HoldComposing(bool held) { S().held = held; }

void ClipToComposeArea(cairo_t* cr) {
  const cairo_region_t* area = S().composing;
  if (area == nullptr || cr == nullptr) return;
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  for (int i = 0, n = cairo_region_num_rectangles(area); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(area, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  cairo_set_matrix(cr, &matrix);
}

std::vector<DisplayRect> TakeFrame() {
  State& s = S();
  ComposeIfInvalid();
  std::vector<DisplayRect> frame;
  cairo_region_t* due = Region(s.unpresented);
  for (int i = 0, n = cairo_region_num_rectangles(due); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(due, i, &r);
    frame.push_back(DisplayRect{r.x, r.y, r.x + r.width, r.y + r.height});
    s.stats.presentedPixels += (long long)r.width * r.height;
  }
  if (!frame.empty()) ++s.stats.presents;
  cairo_region_destroy(due);
  s.unpresented = cairo_region_create();
  return frame;
}

DisplayStats QueryDisplayStats() { return S().stats; }

const UInt32* ComposeDesktop(int* width, int* height, int* stride) {
  ComposeIfInvalid();
  State& s = S();
  if (width) *width = s.width;
  if (height) *height = s.height;
  if (stride) *stride = s.width * 4;
  return s.pixels.data();
}

namespace {

// The desktop's premultiplied ARGB pixels as a PNG of RGBA, as cairo's own
// writer makes it, at zlib's fastest level and without row filters: a
// snapshot is asked for many times a second by whoever watches the screen,
// and the default settings spend several times as long for a smaller file.
bool WritePNG(FILE* file, const UInt32* px, int w, int h, int stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(size_t(w) * 4);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const UInt32* in = reinterpret_cast<const UInt32*>(reinterpret_cast<const unsigned char*>(px) + size_t(y) * size_t(stride));
    png_byte* out = row.data();
    for (int x = 0; x < w; ++x, out += 4) {
      const UInt32 p = in[x];
      const unsigned a = p >> 24;
      unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a == 0) {
        r = g = b = 0;
      } else if (a != 255) {  // unpremultiplied, rounded as cairo rounds
        r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
      }
      out[0] = png_byte(r), out[1] = png_byte(g), out[2] = png_byte(b), out[3] = png_byte(a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteSnapshot(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  int w = 0, h = 0, stride = 0;
  const UInt32* px = ComposeDesktop(&w, &h, &stride);
  // Written beside the target and renamed, so a reader never sees half a file.
  std::string temporary = std::string(path) + ".part";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  bool ok = file != nullptr && WritePNG(file, px, w, h, stride);
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  ok = ok && std::rename(temporary.c_str(), path) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

void SetInputProc(InputProc proc) { S().input = proc; }

void Start() {
  State& s = S();
  if (s.started) return;
  s.started = true;
  EnsurePixels();
  const char* mode = std::getenv("VXO_DISPLAY");
  const bool wantWindow = !(mode != nullptr && std::strcmp(mode, "headless") == 0) &&
                          (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr);
  s.headless = !(wantWindow && OpenSDLWindow());
  const char* snapshot = std::getenv("VXO_SNAPSHOT");
  if (snapshot != nullptr && snapshot[0] != '\0') s.snapshotPath = snapshot;
  const char* stats = std::getenv("VXO_DISPLAY_STATS");
  if (stats != nullptr && stats[0] != '\0') s.statsPath = stats;
  const bool perPass = !s.headless && InstallPassPresenter();
  if (s.snapshotPath != nullptr) {
    struct sigaction action{};
    action.sa_handler = OnSnapshotSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
  }
  if (!perPass && (!s.headless || s.snapshotPath != nullptr || s.statsPath != nullptr)) {
    // The presenter: served inside the main thread's waits.
    // Counting frames headless takes the shown rate.
    double interval = s.headless && s.statsPath == nullptr ? kHeadlessPollInterval : kPresentInterval;
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + interval, interval, 0, 0,
                                                   OnTimer, nullptr);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
  }
}

bool IsStarted() { return S().started; }

bool IsHeadless() { return S().headless; }

bool HasInputFocus() {
  SDL_Window* window = S().window;
  return window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Pump() {
  if (S().window == nullptr) return;
  ServeSDLEvents();
  Present();
}

bool MapKey(int sym, int scancode, UInt16 sdlMods, UInt8* keyCode, UInt8* charCode, UInt16* macModifiers) {
  struct Entry {
    int scancode;
    UInt8 code;
    UInt8 ch;  // unshifted character, 0 when the key makes none
    UInt8 shifted;
  };
  // Mac virtual key codes of the ANSI layout.
  static const Entry kKeys[] = {
      {SDL_SCANCODE_A, 0, 'a', 'A'},  {SDL_SCANCODE_S, 1, 's', 'S'},  {SDL_SCANCODE_D, 2, 'd', 'D'},
      {SDL_SCANCODE_F, 3, 'f', 'F'},  {SDL_SCANCODE_H, 4, 'h', 'H'},  {SDL_SCANCODE_G, 5, 'g', 'G'},
      {SDL_SCANCODE_Z, 6, 'z', 'Z'},  {SDL_SCANCODE_X, 7, 'x', 'X'},  {SDL_SCANCODE_C, 8, 'c', 'C'},
      {SDL_SCANCODE_V, 9, 'v', 'V'},  {SDL_SCANCODE_B, 11, 'b', 'B'}, {SDL_SCANCODE_Q, 12, 'q', 'Q'},
      {SDL_SCANCODE_W, 13, 'w', 'W'}, {SDL_SCANCODE_E, 14, 'e', 'E'}, {SDL_SCANCODE_R, 15, 'r', 'R'},
      {SDL_SCANCODE_Y, 16, 'y', 'Y'}, {SDL_SCANCODE_T, 17, 't', 'T'}, {SDL_SCANCODE_1, 18, '1', '!'},
      {SDL_SCANCODE_2, 19, '2', '@'}, {SDL_SCANCODE_3, 20, '3', '#'}, {SDL_SCANCODE_4, 21, '4', '$'},
      {SDL_SCANCODE_6, 22, '6', '^'}, {SDL_SCANCODE_5, 23, '5', '%'}, {SDL_SCANCODE_EQUALS, 24, '=', '+'},
      {SDL_SCANCODE_9, 25, '9', '('}, {SDL_SCANCODE_7, 26, '7', '&'}, {SDL_SCANCODE_MINUS, 27, '-', '_'},
      {SDL_SCANCODE_8, 28, '8', '*'}, {SDL_SCANCODE_0, 29, '0', ')'}, {SDL_SCANCODE_RIGHTBRACKET, 30, ']', '}'},
      {SDL_SCANCODE_O, 31, 'o', 'O'}, {SDL_SCANCODE_U, 32, 'u', 'U'}, {SDL_SCANCODE_LEFTBRACKET, 33, '[', '{'},
      {SDL_SCANCODE_I, 34, 'i', 'I'}, {SDL_SCANCODE_P, 35, 'p', 'P'}, {SDL_SCANCODE_RETURN, 36, 13, 13},
      {SDL_SCANCODE_L, 37, 'l', 'L'}, {SDL_SCANCODE_J, 38, 'j', 'J'}, {SDL_SCANCODE_APOSTROPHE, 39, '\'', '"'},
      {SDL_SCANCODE_K, 40, 'k', 'K'}, {SDL_SCANCODE_SEMICOLON, 41, ';', ':'},
      {SDL_SCANCODE_BACKSLASH, 42, '\\', '|'}, {SDL_SCANCODE_COMMA, 43, ',', '<'},
      {SDL_SCANCODE_SLASH, 44, '/', '?'}, {SDL_SCANCODE_N, 45, 'n', 'N'}, {SDL_SCANCODE_M, 46, 'm', 'M'},
      {SDL_SCANCODE_PERIOD, 47, '.', '>'}, {SDL_SCANCODE_TAB, 48, 9, 9}, {SDL_SCANCODE_SPACE, 49, ' ', ' '},
      {SDL_SCANCODE_GRAVE, 50, '`', '~'}, {SDL_SCANCODE_BACKSPACE, 51, 8, 8}, {SDL_SCANCODE_ESCAPE, 53, 27, 27},
      {SDL_SCANCODE_KP_ENTER, 76, 3, 3}, {SDL_SCANCODE_F5, 96, 16, 16}, {SDL_SCANCODE_F6, 97, 16, 16},
      {SDL_SCANCODE_F7, 98, 16, 16}, {SDL_SCANCODE_F3, 99, 16, 16}, {SDL_SCANCODE_F8, 100, 16, 16},
      {SDL_SCANCODE_F9, 101, 16, 16}, {SDL_SCANCODE_F11, 103, 16, 16}, {SDL_SCANCODE_F10, 109, 16, 16},
      {SDL_SCANCODE_F12, 111, 16, 16}, {SDL_SCANCODE_INSERT, 114, 5, 5}, {SDL_SCANCODE_HOME, 115, 1, 1},
      {SDL_SCANCODE_PAGEUP, 116, 11, 11}, {SDL_SCANCODE_DELETE, 117, 127, 127}, {SDL_SCANCODE_F4, 118, 16, 16},
      {SDL_SCANCODE_END, 119, 4, 4}, {SDL_SCANCODE_F2, 120, 16, 16}, {SDL_SCANCODE_PAGEDOWN, 121, 12, 12},
      {SDL_SCANCODE_F1, 122, 16, 16}, {SDL_SCANCODE_LEFT, 123, 28, 28}, {SDL_SCANCODE_RIGHT, 124, 29, 29},
      {SDL_SCANCODE_DOWN, 125, 31, 31}, {SDL_SCANCODE_UP, 126, 30, 30},
  };
  (void)sym;
  const UInt16 mods = ModifiersOf(sdlMods);
  for (const Entry& e : kKeys) {
    if (e.scancode != scancode) continue;
    bool upper = (mods & shiftKey) != 0;
    // Caps lock shifts letters only.
    if ((mods & alphaLock) && e.ch >= 'a' && e.ch <= 'z') upper = !upper;
    UInt8 ch = upper ? e.shifted : e.ch;
    // The Mac's Control key makes control characters of letters.
    if ((mods & controlKey) && e.ch >= 'a' && e.ch <= 'z') ch = UInt8(e.ch - 'a' + 1);
    if (keyCode) *keyCode = e.code;
    if (charCode) *charCode = ch;
    if (macModifiers) *macModifiers = mods;
    return true;
  }
  return false;
}

}  // namespace vxo::display
