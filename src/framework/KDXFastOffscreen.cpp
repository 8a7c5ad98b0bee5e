/*
 * Keeps drawings in an offscreen graphics world and brings them to a target port. Focus makes the
 * buffer the current port, DrawContent draws, Unfocus restores the port before it, and a flush
 * copies the result with CopyBits or, for a 32-bit buffer aimed at a window, presents it as an
 * OpenGL texture. Between Accumulate and its matching AccumulateFlush, flushes are gathered and
 * shown together. The alpha variant copies through a second world used as a mask. The onscreen
 * variant draws straight into the window and flushes only the window's own buffer.
 */
#include "framework/KDXFastOffscreen.h"

#include "framework/KDXDebug.h"
#include "framework/KDXStartupGlobals.h"

bool gEnableAccumlate = true;
GWorldFlags gGlobalGWorldFlags = kNativeEndianPixMap;

namespace {

int sBufferCount = 0;
// Counts up and is never reused, so each buffer has its own name; it starts at 1 because OpenGL
// keeps 0 for the default texture.
GLuint sTextureName = 1;

Rect ToRect(const KDXRect& r) { return Rect(r); }

KDXRect PortBounds(GrafPtr port) {
  Rect r{0, 0, 0, 0};
  GetPortBounds(port, &r);
  return KDXRect(r);
}

// Makes port (on device) the current port while it lives, then restores
// the one current before.
class CurrentPort {
 public:
  CurrentPort(CGrafPtr port, GDHandle device) {
    GetGWorld(&fSavedPort, &fSavedDevice);
    SetGWorld(port, device);
  }
  ~CurrentPort() { SetGWorld(fSavedPort, fSavedDevice); }
  CurrentPort(const CurrentPort&) = delete;
  CurrentPort& operator=(const CurrentPort&) = delete;

 private:
  CGrafPtr fSavedPort = nullptr;
  GDHandle fSavedDevice = nullptr;
};

// Empty or inverted bounds become 8 x 8 at 0, 0.
KDXRect Normalized(const KDXRect& bounds) {
  // A graphics world needs a real area, so a rectangle such as (20, 20, 20, 50) still yields a
  // usable buffer.
  return bounds.left >= bounds.right || bounds.bottom <= bounds.top ? KDXRect(0, 0, 8, 8) : bounds;
}

}  // namespace

int KDXFastOffscreen::QueryBufferCount() { return sBufferCount; }

KDXFastOffscreen::KDXFastOffscreen(const KDXRect& bounds, const KDXRect& targetBounds, SInt16 depth)
    : fDepth(depth == 0 && gForceDepth != 0 ? gForceDepth : depth) {
  fTextureName = sTextureName++;
  fFenceName = fTextureName;
  ++sBufferCount;
  dprint("Adding KDXFastOffscreen %d\n", sBufferCount);
  // Virtual calls made during construction stay in this class, so the first drawing is the plain
  // erase of DrawContent and not a derived class's picture.
  ResizeBounds(bounds, targetBounds);
}

// Makes no graphics world: this form serves a buffer whose drawing goes straight to the window
// port.
KDXFastOffscreen::KDXFastOffscreen(const KDXRect& bounds, GrafPtr windowPort)
    : fBounds(bounds), fTargetBounds(bounds), fTargetPort(windowPort) {
  fTextureName = sTextureName++;
  fFenceName = fTextureName;
  ++sBufferCount;
  dprint("Adding KDXFastOffscreen %d\n", sBufferCount);
}

KDXFastOffscreen::~KDXFastOffscreen() {
  // Must come before DisposeGWorld, because it deletes the texture that reads the world's pixels
  // and then unlocks them.
  TearDownGL();
  if (fAccumulateRgn != nullptr) DisposeRgn(fAccumulateRgn);
  DisposeGWorld(fGWorld);
  --sBufferCount;
  dprint("Deleting KDXFastOffscreen %d\n", sBufferCount);
}

GWorldPtr KDXFastOffscreen::MakeWorld(const KDXRect& bounds, bool roundRows) const {
  Rect r = ToRect(bounds);
  // Rows are the width rounded down to a multiple of 16, plus 15.
  if (roundRows) r.right = SInt16(r.left + (bounds.Width() / 16) * 16 + 15);
  GWorldPtr world = nullptr;
  QDErr err = NewGWorld(&world, fDepth, &r, nullptr, nullptr, gGlobalGWorldFlags | useTempMem);
  // Temporary memory is tried first, then the application's own. A row that is too wide would fail
  // there as well, so it gets no second try.
  if (err != noErr && err != rowBytesErr) err = NewGWorld(&world, fDepth, &r, nullptr, nullptr, gGlobalGWorldFlags);
  if (err == rowBytesErr) {
    // Wider than row bytes can say: the buffer keeps the world it has.
    VXO_dprintf_level(0, "KDXFastOffscreen: %d pixels are too wide for an offscreen graphics world\n",
                      int(r.right - r.left));
    return nullptr;
  }
  KDXAssertText(err == noErr, "err == noErr", "Error creating offscreen graphics world");
  return world;
}

void KDXFastOffscreen::ResizeBounds(const KDXRect& bounds, const KDXRect& targetBounds) {
  KDXRect r = Normalized(bounds);
  // The new world is made before the old one goes, so a failure leaves the world, the bounds and
  // the target bounds as they were.
  GWorldPtr world = MakeWorld(r, true);
  if (world == nullptr) return;
  if (fUsingGL && fContext != nullptr) {
    aglSetCurrentContext(fContext);
    // The card may still be reading the old pixels in place, so it must finish before the texture
    // and the world under it are released.
    glFinish();
    glDeleteTextures(1, &fTextureName);
  }
  DisposeGWorld(fGWorld);
  fGWorld = world;
  fBounds = r;
  Focus();
  // Gives the port the coordinates of fBounds, so that drawing at (r.left, r.top) lands on the
  // buffer's first pixel.
  SetOrigin(SInt16(r.left), SInt16(r.top));
  Unfocus();
  // The texture still has to be tied to the new world's pixels, whose address and row length may
  // differ.
  if (fUsingGL) ResizeGL(PortBounds(fTargetPort));
  Draw();
  fTargetBounds = targetBounds;
}

void KDXFastOffscreen::LockOwnPixels() {
  // fLockPixels is false while ResizeGL holds a lasting lock for the card. Focus and FlushAt then
  // leave the lock alone, since an unlock would let the pixels move under the texture.
  if (fLockPixels && fGWorld != nullptr) LockPixels(GetGWorldPixMap(fGWorld));
}

void KDXFastOffscreen::UnlockOwnPixels() {
  if (fLockPixels && fGWorld != nullptr) UnlockPixels(GetGWorldPixMap(fGWorld));
}

void KDXFastOffscreen::WaitForCard() {
  // The texture shares its memory with the buffer, so drawing before the card has finished the
  // last frame could show up in that frame. Once waited for, the flag is cleared and further calls
  // cost nothing until the next FlushGL.
  if (gUseFences && fUsingGL && fFencePending && fContext != nullptr) {
    aglSetCurrentContext(fContext);
    glFinishObjectAPPLE(GL_TEXTURE_RECTANGLE_EXT, GLint(fTextureName));
    fFencePending = false;
  }
}

// Saves the current port and device on a small stack, which lets Focus calls nest up to
// kSavePortStackDepth. Every push needs its PopPort, in reverse order, or a wrong port comes back.
void KDXFastOffscreen::PushPort() {
  KDXAssertText(fStackPointer < kSavePortStackDepth, "fStackPointer < kSavePortStackDepth", "Port Stack Overflowed!");
  GetGWorld(&fSavedPorts[fStackPointer], &fSavedDevices[fStackPointer]);
  ++fStackPointer;
}

void KDXFastOffscreen::PopPort() {
  KDXAssertText(fStackPointer > 0, "fStackPointer > 0", "Port Stack Underflowed!");
  --fStackPointer;
  SetGWorld(fSavedPorts[fStackPointer], fSavedDevices[fStackPointer]);
}

void KDXFastOffscreen::privateFocus() {
  WaitForCard();
  PushPort();
  SetGWorld(fGWorld, nullptr);
}

void KDXFastOffscreen::privateUnfocus() { PopPort(); }

void KDXFastOffscreen::Focus() {
  // The pixels are locked before the port is switched and unlocked after it is switched back, so
  // the port is current only while its pixels hold still.
  LockOwnPixels();
  privateFocus();
}

void KDXFastOffscreen::Unfocus() {
  privateUnfocus();
  UnlockOwnPixels();
}

// Calls nest, and only the outermost one makes the region and locks the bits. Each needs one
// AccumulateFlush, and gEnableAccumlate must not change in between, since both return early when
// it is off.
void KDXFastOffscreen::Accumulate() {
  if (!gEnableAccumlate) return;
  if (fAccumulateCount == 0) {
    fAccumulateRgn = NewRgn();
    LockPortBits(GetTheGWorld());
  }
  ++fAccumulateCount;
  WaitForCard();
}

KDXRect KDXFastOffscreen::AccumulatedBounds() const {
  Rect r{0, 0, 0, 0};
  if (fAccumulateRgn != nullptr && !EmptyRgn(fAccumulateRgn)) GetRegionBounds(fAccumulateRgn, &r);
  return KDXRect(r);
}

// Only the call that brings the count to 0 shows anything: after two Accumulate calls the first
// flush goes from 2 to 1 and leaves the region alone, and the second goes from 1 to 0 and presents
// it.
void KDXFastOffscreen::AccumulateFlush() {
  if (!gEnableAccumlate) return;
  if (fAccumulateCount > 0) --fAccumulateCount;
  if (fAccumulateCount == 0 && fAccumulateRgn != nullptr) {
    LockPortBits(fTargetPort);
    // On the OpenGL path the whole buffer is presented, so that it shows
    // once even when nothing was flushed meanwhile.
    KDXRect r = fUsingGL ? fBounds : AccumulatedBounds();
    // The count is already 0, so privateFlush now copies and does not gather again. The same
    // rectangle serves as source and destination, which relies on buffer and target sharing their
    // coordinates.
    privateFlush(r, r);
    DisposeRgn(fAccumulateRgn);
    fAccumulateRgn = nullptr;
    UnlockPortBits(fTargetPort);
  }
  if (fAccumulateCount == 0) UnlockPortBits(GetTheGWorld());
}

void KDXFastOffscreen::SetForeColor(const RGBColor& color) { fForeColor = color; }
void KDXFastOffscreen::SetBackColor(const RGBColor& color) { fBackColor = color; }

bool KDXFastOffscreen::TargetIsWindow() const {
  return fTargetPort != nullptr && IsValidPort(fTargetPort) && GetWindowFromPort(fTargetPort) != nullptr;
}

void KDXFastOffscreen::SetTarget(GrafPtr port, GDHandle device) {
  KDXAssert(port != nullptr, "A buffer needs a port to target");
  // The device changes only together with the port; the same port with another device keeps the
  // old device.
  if (port != fTargetPort) {
    fTargetPort = port;
    fTargetDevice = device;
  }
  // Runs even when the port is unchanged, so targeting a window again rebuilds the OpenGL state. A
  // target that is not a window goes back to the copy.
  if (gUseGL && fAllowGL) {
    if (TargetIsWindow())
      SetupGL();
    else
      TearDownGL();
  }
}

void KDXFastOffscreen::TargetCurrentPort() {
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  SetTarget(port, device);
}

void KDXFastOffscreen::Target(KDXFastOffscreen* other) {
  if (other == nullptr)
    TargetCurrentPort();
  else
    SetTarget(other->GetTheGWorld(), nullptr);
}

void KDXFastOffscreen::Target(GrafPtr port) {
  if (port == nullptr) {
    TargetCurrentPort();
    return;
  }
  // The port and device that SetGWorld with this port would make current.
  CGrafPtr p = nullptr;
  GDHandle device = nullptr;
  {
    // The probe lives only in this block, so the caller's port is current again before SetTarget
    // runs.
    CurrentPort probe(port, nullptr);
    GetGWorld(&p, &device);
  }
  SetTarget(p, device);
}

void KDXFastOffscreen::ForceRetarget() {
  if (gUseGL && fAllowGL && TargetIsWindow()) SetupGL();
}

void KDXFastOffscreen::ForceDetarget() {
  // The target port is kept, so later flushes reach the same window through CopyBits.
  if (TargetIsWindow() && fUsingGL) TearDownGL();
}

// The default content is an empty buffer, erased with the port's background; derived classes draw
// their own here, with the buffer already focused.
void KDXFastOffscreen::DrawContent() {
  Rect r = ToRect(fBounds);
  EraseRect(&r);
}

void KDXFastOffscreen::Draw() {
  Focus();
  DrawContent();
  Unfocus();
}

// Answers the old value so that a caller can put it back after a single flush.
int KDXFastOffscreen::SetTransparent(int value) {
  int previous = fTransparent;
  fTransparent = value;
  return previous;
}

int KDXFastOffscreen::SetDither(int value) {
  int previous = fDither;
  fDither = value;
  return previous;
}

// Shows the whole buffer in dst; CopyBits scales when the two sizes differ.
void KDXFastOffscreen::FlushAt(const KDXRect& dst) { FlushAt(fBounds, dst); }

void KDXFastOffscreen::FlushAt(const KDXRect& src, const KDXRect& dst) {
  LockOwnPixels();
  // The call is virtual, so the lock taken here also covers the masked copy of the alpha buffer.
  privateFlush(src, dst);
  UnlockOwnPixels();
}

void KDXFastOffscreen::Flush() { FlushAt(fBounds, fTargetBounds); }

void KDXFastOffscreen::AddToAccumulation(const KDXRect& dst) {
  if (fAccumulateRgn == nullptr) return;
  Rect r = ToRect(dst);
  RgnHandle rgn = NewRgn();
  RectRgn(rgn, &r);
  UnionRgn(fAccumulateRgn, rgn, fAccumulateRgn);
  DisposeRgn(rgn);
}

void KDXFastOffscreen::privateFlush(const KDXRect& src, const KDXRect& dst) {
  if (fUsingGL) {
    // While accumulating, OpenGL flushes are dropped and not recorded, because AccumulateFlush
    // presents the whole buffer anyway.
    if (fAccumulateCount == 0 && !src.IsEmpty()) FlushGL(src);
    return;
  }
  if (fGWorld == nullptr) return;
  if (fAccumulateCount > 0) {
    // Only the destination is remembered; the pixels are copied later, so the buffer's content at
    // the final flush is what shows.
    AddToAccumulation(dst);
    return;
  }
  if (fTargetPort == nullptr || !IsValidPort(fTargetPort)) return;
  Rect s = ToRect(src), d = ToRect(dst);
  {
    CurrentPort target(fTargetPort, fTargetDevice);
    // CopyBits colours its result with the port's foreground and background, and transparent mode
    // leaves out pixels of the background colour. CurrentPort restores the port but not these
    // colours, which stay set in the target.
    RGBForeColor(&fForeColor);
    RGBBackColor(&fBackColor);
    // The modes add up: srcCopy is 0, transparent 36 and ditherCopy 64, so both flags together
    // give 100.
    SInt16 mode = SInt16(srcCopy + (fTransparent ? transparent : 0) + (fDither ? ditherCopy : 0));
    CopyBits(GetPortBitMapForCopyBits(fGWorld), GetPortBitMapForCopyBits(fTargetPort), &s, &d, mode, nullptr);
  }
  if (fFlushThrough && TargetIsWindow()) {
    // A plain flush goes to the screen at once. During the final accumulated flush the region
    // still exists, so nothing is pushed here unless fFlushNow is off, and then the region becomes
    // the window's dirty region.
    if (fFlushNow && fAccumulateRgn == nullptr) {
      RgnHandle rgn = NewRgn();
      RectRgn(rgn, &d);
      QDFlushPortBuffer(fTargetPort, rgn);
      DisposeRgn(rgn);
    } else if (!fFlushNow && fAccumulateRgn != nullptr) {
      QDSetDirtyRegion(fTargetPort, fAccumulateRgn);
    }
  }
}

void KDXFastOffscreen::CopyFrom(const KDXRect& src, const KDXRect& dst, GrafPtr port) {
  if (port == nullptr || fGWorld == nullptr) return;
  Rect s = ToRect(src), d = ToRect(dst);
  CopyBits(GetPortBitMapForCopyBits(port), GetPortBitMapForCopyBits(fGWorld), &s, &d, srcCopy, nullptr);
}

void KDXFastOffscreen::CopyFrom(const KDXRect& src, const KDXRect& dst, KDXFastOffscreen* other) {
  CGrafPtr port = nullptr;
  if (other != nullptr)
    port = other->GetTheGWorld();
  else
    GetPort(&port);
  CopyFrom(src, dst, port);
}

void KDXFastOffscreen::Update() {
  Focus();
  // Drawing depends on NeedsUpdate but the flush does not, so an unchanged buffer still repaints
  // its target.
  if (NeedsUpdate()) DrawContent();
  Unfocus();
  FlushAt(fBounds, fTargetBounds);
}

void KDXFastOffscreen::SetPixel(SInt16 h, SInt16 v, const RGBColor& color) {
  CurrentPort own(GetTheGWorld(), nullptr);
  SetCPixel(h, v, &color);
}

void KDXFastOffscreen::GetPixel(SInt16 h, SInt16 v, RGBColor& color) {
  CurrentPort own(GetTheGWorld(), nullptr);
  GetCPixel(h, v, &color);
}

SInt16 KDXFastOffscreen::QueryOffscreenDepth() {
  PixMapHandle pm = GetGWorldPixMap(GetTheGWorld());
  // Answers 0 when there is no pixel map, which also keeps buildGL from taking the OpenGL path.
  return pm ? (*pm)->pixelSize : 0;
}

SInt16 KDXFastOffscreen::QueryOffscreenComponentSize() {
  PixMapHandle pm = GetGWorldPixMap(GetTheGWorld());
  return pm ? (*pm)->cmpSize : 0;
}

// The OpenGL path.

GLenum KDXFastOffscreen::aglReportError() {
  GLenum err = aglGetError();
  // Errors are only logged; the callers here carry on and test the context or format themselves.
  if (err != AGL_NO_ERROR) VXO_dprintf_level(0, "%s\n", reinterpret_cast<const char*>(aglErrorString(err)));
  return err;
}

void KDXFastOffscreen::SetupGL() {
  AGLContext oldContext = nullptr;
  AGLPixelFormat oldFormat = nullptr;
  if (fUsingGL) {
    oldContext = fContext;
    oldFormat = fPixelFormat;
    // Releases the texture and the pixel lock but keeps the old context alive until the new one is
    // built. The members are cleared, so an early return from buildGL leaves no pointer to what is
    // destroyed below.
    TearDownGL(false);
    fContext = nullptr;
    fPixelFormat = nullptr;
  }
  buildGL();
  if (oldContext != nullptr) aglDestroyContext(oldContext);
  if (oldFormat != nullptr) aglDestroyPixelFormat(oldFormat);
}

void KDXFastOffscreen::buildGL() {
  // The texture reads the pixels as 32-bit BGRA: other depths stay on the copy.
  if (fGWorld == nullptr || QueryOffscreenDepth() != 32 || !TargetIsWindow()) return;
  static const GLint kAttributes[] = {AGL_RGBA,        AGL_DOUBLEBUFFER,           AGL_DEPTH_SIZE, 16,
                                      AGL_NO_RECOVERY, AGL_ALLOW_OFFLINE_RENDERERS, AGL_NONE};
  fPixelFormat = aglChoosePixelFormat(nullptr, 0, kAttributes);
  aglReportError();
  if (fPixelFormat != nullptr) fContext = aglCreateContext(fPixelFormat, nullptr);
  aglReportError();
  if (fContext == nullptr) {
    // No context: the buffer goes on with the QuickDraw copy.
    if (fPixelFormat != nullptr) aglDestroyPixelFormat(fPixelFormat);
    fPixelFormat = nullptr;
    return;
  }
  {
    CurrentPort target(fTargetPort, fTargetDevice);
    aglSetDrawable(fContext, fTargetPort);
    aglSetCurrentContext(fContext);
    const GLint interval = 1;
    aglSetInteger(fContext, AGL_SWAP_INTERVAL, &interval);
    glClearColor(0, 0, 0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL_REPLACE shows the texture's own colours, whatever the current OpenGL colour is.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    aglReportError();
  }
  // Must be set before ResizeGL, which returns at once while it is false.
  fUsingGL = true;
  ResizeGL(PortBounds(fTargetPort));
}

void KDXFastOffscreen::ResizeGL(const KDXRect& rect) {
  if (!fUsingGL || fContext == nullptr || fGWorld == nullptr) return;
  aglSetCurrentContext(fContext);
  aglUpdateContext(fContext);
  glViewport(0, 0, rect.Width(), rect.Height());
  // With both matrices at identity the corners -1 and 1 are the edges of the viewport, which
  // FlushGL's quad relies on.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The pixels stay locked while the card reads them in place.
  PixMapHandle pm = GetGWorldPixMap(fGWorld);
  LockPixels(pm);
  fLockPixels = false;
  fPixelBase = GetPixBaseAddr(pm);
  // Four bytes make one pixel, so 448 row bytes give 112. The texture takes whole rows with their
  // padding, and FlushGL leaves the padding out.
  GLsizei rowPixels = GLsizei(GetPixRowBytes(pm) / 4);
  GLsizei height = fBounds.Height();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_RECTANGLE_EXT);
  glBindTexture(GL_TEXTURE_RECTANGLE_EXT, fTextureName);
  glTextureRangeAPPLE(GL_TEXTURE_RECTANGLE_EXT, rowPixels * height * 4, fPixelBase);
  glTexParameteri(GL_TEXTURE_RECTANGLE_EXT, GL_TEXTURE_STORAGE_HINT_APPLE, GL_STORAGE_SHARED_APPLE);
  // With client storage OpenGL uses the buffer's memory instead of a copy, so that memory must
  // stay locked and allocated as long as the texture exists.
  glPixelStorei(GL_UNPACK_CLIENT_STORAGE_APPLE, 1);
  glTexParameteri(GL_TEXTURE_RECTANGLE_EXT, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_EXT, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_EXT, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_RECTANGLE_EXT, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
  glTexImage2D(GL_TEXTURE_RECTANGLE_EXT, 0, GL_RGBA, rowPixels, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               fPixelBase);
  // The call above has just named the pixels, so the first FlushGL skips the update; later ones
  // announce the changed pixels with glTexSubImage2D.
  fTextureUploaded = false;
}

void KDXFastOffscreen::FlushGL(const KDXRect&) {
  if (fContext == nullptr || fGWorld == nullptr) return;
  aglSetCurrentContext(fContext);
  // The quad lies at the same depth every time, and under the default depth test it would fail
  // against the previous frame's value without this clear.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_RECTANGLE_EXT, fTextureName);
  GLsizei rowPixels = GLsizei(GetPixRowBytes(GetGWorldPixMap(fGWorld)) / 4);
  if (fTextureUploaded)
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_EXT, 0, 0, 0, rowPixels, fBounds.Height(), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, fPixelBase);
  fTextureUploaded = true;
  GLfloat w = GLfloat(fBounds.Width()), h = GLfloat(PortBounds(fTargetPort).Height());
  // Rectangle textures are addressed in pixels, not from 0 to 1. Pixel rows run downwards while
  // OpenGL's vertical axis points up, so texture row 0 goes to the top edge at 1.
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glTexCoord2f(0, h);
  glVertex2f(-1, -1);
  glTexCoord2f(w, h);
  glVertex2f(1, -1);
  glTexCoord2f(w, 0);
  glVertex2f(1, 1);
  glEnd();
  glSetFenceAPPLE(fFenceName);
  aglSwapBuffers(fContext);
  aglReportError();
  // Makes the next privateFocus or Accumulate wait until the card is done with the pixels.
  fFencePending = true;
  // The window's own back-buffer flush must not paint over the surface.
  RgnHandle empty = NewRgn();
  QDSetDirtyRegion(fTargetPort, empty);
  DisposeRgn(empty);
}

void KDXFastOffscreen::TearDownGL() { TearDownGL(true); }

// With destroy false the context and format survive, still in their members, for SetupGL to
// dispose of later. The texture and the pixel lock go in both cases.
void KDXFastOffscreen::TearDownGL(bool destroy) {
  if (fUsingGL) {
    if (fContext != nullptr) {
      aglSetCurrentContext(fContext);
      glDeleteTextures(1, &fTextureName);
      // The context is made non-current before it may be destroyed.
      aglSetCurrentContext(nullptr);
      if (destroy) aglDestroyContext(fContext);
    }
    if (destroy && fPixelFormat != nullptr) aglDestroyPixelFormat(fPixelFormat);
    if (destroy) {
      fContext = nullptr;
      fPixelFormat = nullptr;
    }
    fFencePending = false;
  }
  fUsingGL = false;
  // Gives back the lasting lock that ResizeGL took and lets Focus and FlushAt lock for themselves
  // again; fGWorld must still exist at this point.
  if (!fLockPixels) {
    fLockPixels = true;
    if (fGWorld != nullptr) UnlockPixels(GetGWorldPixMap(fGWorld));
  }
}

// The alpha buffer.

KDXAlphaFastOffscreen::KDXAlphaFastOffscreen(const KDXRect& bounds, const KDXRect& targetBounds, SInt16 depth)
    : KDXFastOffscreen(bounds, targetBounds, depth) {
  // The base constructor could reach only its own ResizeBounds, so the mask is made by this second
  // call.
  KDXAlphaFastOffscreen::ResizeBounds(bounds, targetBounds);
}

KDXAlphaFastOffscreen::~KDXAlphaFastOffscreen() { DisposeGWorld(fMaskGWorld); }

void KDXAlphaFastOffscreen::ResizeBounds(const KDXRect& bounds, const KDXRect& targetBounds) {
  KDXFastOffscreen::ResizeBounds(bounds, targetBounds);
  KDXRect r = Normalized(bounds);
  GWorldPtr mask = MakeWorld(r, false);
  // If no mask world can be made, the previous mask stays in use.
  if (mask == nullptr) return;
  DisposeGWorld(fMaskGWorld);
  fMaskGWorld = mask;
  FocusMask();
  // The mask gets the same origin as the picture, because privateFlush uses one source rectangle
  // for both.
  SetOrigin(SInt16(r.left), SInt16(r.top));
  UnfocusMask();
}

void KDXAlphaFastOffscreen::FocusMask() {
  // Uses the same port stack as Focus, so the two may nest but must be undone in reverse order.
  PushPort();
  SetGWorld(fMaskGWorld, nullptr);
}

void KDXAlphaFastOffscreen::UnfocusMask() { PopPort(); }

void KDXAlphaFastOffscreen::SetMaskPixel(SInt16 h, SInt16 v, const RGBColor& color) {
  FocusMask();
  SetCPixel(h, v, &color);
  UnfocusMask();
}

void KDXAlphaFastOffscreen::privateFlush(const KDXRect& src, const KDXRect& dst) {
  if (fGWorld == nullptr || fMaskGWorld == nullptr || fTargetPort == nullptr || !IsValidPort(fTargetPort)) return;
  CurrentPort target(fTargetPort, fTargetDevice);
  RGBForeColor(&fForeColor);
  RGBBackColor(&fBackColor);
  Rect s = ToRect(src), d = ToRect(dst);
  // Black mask pixels let the picture through, white ones keep the target, and shades between mix
  // the two. The transparent and dither settings play no part here.
  CopyMask(GetPortBitMapForCopyBits(fGWorld), GetPortBitMapForCopyBits(fMaskGWorld),
           GetPortBitMapForCopyBits(fTargetPort), &s, &s, &d);
}

// The onscreen buffer.

KDXFastOnscreen::KDXFastOnscreen(GrafPtr windowPort)
    : KDXFastOffscreen(PortBounds(windowPort), windowPort), fWindowPort(windowPort) {}

KDXFastOnscreen::~KDXFastOnscreen() = default;

// The window port takes the place of the graphics world. No texture reads it, so there is no card
// to wait for and no pixels of our own to lock.
void KDXFastOnscreen::privateFocus() {
  PushPort();
  SetGWorld(fWindowPort, nullptr);
}

void KDXFastOnscreen::privateUnfocus() { PopPort(); }

void KDXFastOnscreen::Focus() { privateFocus(); }
void KDXFastOnscreen::Unfocus() { privateUnfocus(); }

void KDXFastOnscreen::Accumulate() {
  if (!gEnableAccumlate) return;
  if (fAccumulateCount == 0) {
    fAccumulateRgn = NewRgn();
    LockPortBits(fWindowPort);
  }
  ++fAccumulateCount;
}

void KDXFastOnscreen::AccumulateFlush() {
  if (!gEnableAccumlate) return;
  if (fAccumulateCount > 0) --fAccumulateCount;
  if (fAccumulateCount == 0 && fAccumulateRgn != nullptr) {
    KDXRect r = AccumulatedBounds();
    // Turned off for this one call, so that the gathered region joins the window's dirty region
    // and goes out with its next flush instead of being pushed at once.
    fFlushNow = false;
    privateFlush(r, r);
    fFlushNow = true;
    DisposeRgn(fAccumulateRgn);
    fAccumulateRgn = nullptr;
  }
  if (fAccumulateCount == 0) UnlockPortBits(fWindowPort);
}

void KDXFastOnscreen::privateFlush(const KDXRect&, const KDXRect& dst) {
  // The drawing is already in the window's buffer, so a flush has only to say which part should
  // reach the screen; the source rectangle is not needed.
  if (fAccumulateCount > 0) {
    AddToAccumulation(dst);
    return;
  }
  if (fWindowPort == nullptr || !IsValidPort(fWindowPort) || GetWindowFromPort(fWindowPort) == nullptr) return;
  if (fFlushNow) {
    RgnHandle rgn = NewRgn();
    if (fAccumulateRgn != nullptr) {
      CopyRgn(fAccumulateRgn, rgn);
    } else {
      Rect d = ToRect(dst);
      RectRgn(rgn, &d);
    }
    QDFlushPortBuffer(fWindowPort, rgn);
    DisposeRgn(rgn);
  } else if (fAccumulateRgn != nullptr) {
    QDAddRegionToDirtyRegion(fWindowPort, fAccumulateRgn);
  }
}

void KDXFastOnscreen::CopyFrom(const KDXRect& src, const KDXRect& dst, GrafPtr port) {
  if (port == nullptr) return;
  Rect s = ToRect(src), d = ToRect(dst);
  CopyBits(GetPortBitMapForCopyBits(port), GetPortBitMapForCopyBits(fWindowPort), &s, &d, srcCopy, nullptr);
}

// The base picks the source port and calls our CopyFrom(GrafPtr).
void KDXFastOnscreen::CopyFrom(const KDXRect& src, const KDXRect& dst, KDXFastOffscreen* other) {
  KDXFastOffscreen::CopyFrom(src, dst, other);
}

// Calls privateFlush directly, without the pixel locking of FlushAt, as there is no offscreen
// world to lock.
void KDXFastOnscreen::Flush() { privateFlush(fBounds, fTargetBounds); }

void KDXFastOnscreen::Update() {
  Focus();
  if (NeedsUpdate()) DrawContent();
  Unfocus();
  Flush();
}

void KDXFastOnscreen::ResizeBounds(const KDXRect& bounds, const KDXRect& targetBounds) {
  // Only records the rectangles: the window owns the pixels, so nothing is allocated or redrawn.
  fBounds = bounds;
  fTargetBounds = targetBounds;
}

void KDXFastOnscreen::SetPixel(SInt16 h, SInt16 v, const RGBColor& color) {
  KDXFastOffscreen::SetPixel(h, v, color);
}

void KDXFastOnscreen::GetPixel(SInt16 h, SInt16 v, RGBColor& color) { KDXFastOffscreen::GetPixel(h, v, color); }

SInt16 KDXFastOnscreen::QueryOffscreenDepth() { return KDXFastOffscreen::QueryOffscreenDepth(); }

SInt16 KDXFastOnscreen::QueryOffscreenComponentSize() { return KDXFastOffscreen::QueryOffscreenComponentSize(); }
