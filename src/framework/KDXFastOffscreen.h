// Offscreen drawing buffers: a graphics world with bounds and a flush
// target (a window port or another buffer), into which windows, panes and
// controls draw before the result reaches the target in one step, copied
// with QuickDraw or, for a window target with OpenGL allowed, presented
// through a texture that reads the world's memory in place. Flushes can
// be batched (Accumulate / AccumulateFlush) into one copy of their
// bounding rectangle. Variants: an alpha buffer flushing through a mask
// world, and an onscreen buffer that draws into the window port itself.
// The buffers keep their own stack of saved ports (100 deep).
// Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/carbon/QDOffscreen.h"
#include "platform/gl/AGL.h"

extern bool gEnableAccumlate;            // batching of flushes is active
extern GWorldFlags gGlobalGWorldFlags;  // flags of every world the buffers make (native-endian pixels)


class KDXFastOffscreen {
 public:
  // Depth 0 takes gForceDepth when that is set, else the deepest screen's.
  KDXFastOffscreen(const KDXRect& bounds, const KDXRect& targetBounds, SInt16 depth = 0);
  virtual ~KDXFastOffscreen();
  KDXFastOffscreen(const KDXFastOffscreen&) = delete;
  KDXFastOffscreen& operator=(const KDXFastOffscreen&) = delete;

  // Makes the world the current port (after the card has finished reading
  // it), saving the current port and device; Unfocus restores them.
  virtual void Focus();
  virtual void Unfocus();
  virtual void Accumulate();
  virtual void AccumulateFlush();
  virtual void SetForeColor(const RGBColor& color);
  virtual void SetBackColor(const RGBColor& color);
  virtual void TargetCurrentPort();
  virtual void Target(KDXFastOffscreen* other);
  virtual void Target(GrafPtr port);
  virtual void ForceRetarget();
  virtual void ForceDetarget();
  // Erases the bounds; subclasses draw their content.
  virtual void DrawContent();
  virtual void Draw();
  // Each returns the previous setting.
  virtual int SetTransparent(int value);
  virtual int GetTransparent() const { return fTransparent; }
  virtual int SetDither(int value);
  virtual int GetDither() const { return fDither; }
  virtual void FlushAt(const KDXRect& dst);
  virtual void FlushAt(const KDXRect& src, const KDXRect& dst);
  virtual void CopyFrom(const KDXRect& src, const KDXRect& dst, GrafPtr port);
  virtual void CopyFrom(const KDXRect& src, const KDXRect& dst, KDXFastOffscreen* other);
  virtual void Flush();
  virtual bool NeedsUpdate() { return false; }
  virtual void Update();
  virtual GWorldPtr GetTheGWorld() const { return fGWorld; }
  virtual void QueryBounds(KDXRect& bounds) const { bounds = fBounds; }
  virtual void QueryTargetBounds(KDXRect& bounds) const { bounds = fTargetBounds; }
  virtual void SetTargetBounds(const KDXRect& bounds) { fTargetBounds = bounds; }
  virtual void ResizeBounds(const KDXRect& bounds, const KDXRect& targetBounds);
  virtual void SetPixel(SInt16 h, SInt16 v, const RGBColor& color);
  virtual void GetPixel(SInt16 h, SInt16 v, RGBColor& color);
  virtual SInt16 QueryOffscreenDepth();
  virtual SInt16 QueryOffscreenComponentSize();

  void SetAllowGL(bool allow) { fAllowGL = allow; }
  void SetFlushThrough(bool on) { fFlushThrough = on; }
  bool QueryUsingGL() const { return fUsingGL; }
  GrafPtr QueryTargetPort() const { return fTargetPort; }

  // The OpenGL path.
  void SetupGL();
  void ResizeGL(const KDXRect& rect);
  void FlushGL(const KDXRect& src);
  void TearDownGL();
  // Logs a pending AGL error with its text at level 0; returns it (0: none).
  static GLenum aglReportError();

  // Live buffers.
  static int QueryBufferCount();

 protected:
  // For the onscreen buffer: no world of its own.
  KDXFastOffscreen(const KDXRect& bounds, GrafPtr windowPort);

  virtual void privateFlush(const KDXRect& src, const KDXRect& dst);
  virtual void privateFocus();
  virtual void privateUnfocus();

  void PushPort();
  void PopPort();
  void WaitForCard();
  void LockOwnPixels();
  void UnlockOwnPixels();
  void SetTarget(GrafPtr port, GDHandle device);
  bool TargetIsWindow() const;
  void AddToAccumulation(const KDXRect& dst);
  KDXRect AccumulatedBounds() const;
  void buildGL();
  void TearDownGL(bool destroy);
  // A new world for the bounds (with rows rounded when asked); null when
  // NewGWorld refused rows too wide, after logging it; fatal on other failures.
  GWorldPtr MakeWorld(const KDXRect& bounds, bool roundRows) const;

  GWorldPtr fGWorld = nullptr;
  KDXRect fBounds;
  KDXRect fTargetBounds;
  GrafPtr fTargetPort = nullptr;
  GDHandle fTargetDevice = nullptr;
  GrafPtr fSavedPorts[kSavePortStackDepth] = {};
  GDHandle fSavedDevices[kSavePortStackDepth] = {};
  int fStackPointer = 0;
  int fTransparent = 0;
  int fDither = 0;
  SInt16 fDepth = 0;
  RGBColor fForeColor{0, 0, 0};
  RGBColor fBackColor{0xFFFF, 0xFFFF, 0xFFFF};
  RgnHandle fAccumulateRgn = nullptr;
  int fAccumulateCount = 0;
  bool fFlushNow = true;
  bool fLockPixels = true;
  bool fFlushThrough = true;
  bool fUsingGL = false;
  AGLPixelFormat fPixelFormat = nullptr;
  AGLContext fContext = nullptr;
  GLuint fTextureName = 0;
  Ptr fPixelBase = nullptr;
  bool fFencePending = false;
  bool fTextureUploaded = false;
  GLuint fFenceName = 0;
  bool fAllowGL = false;
};

// Flushes through a mask world of the same bounds and depth: the mask's
// pixel values weigh the buffer against the target (black shows the
// buffer). No OpenGL, no batching, no flush-through.
class KDXAlphaFastOffscreen : public KDXFastOffscreen {
 public:
  KDXAlphaFastOffscreen(const KDXRect& bounds, const KDXRect& targetBounds, SInt16 depth = 0);
  ~KDXAlphaFastOffscreen() override;

  void ResizeBounds(const KDXRect& bounds, const KDXRect& targetBounds) override;
  void FocusMask();
  void UnfocusMask();
  void SetMaskPixel(SInt16 h, SInt16 v, const RGBColor& color);
  GWorldPtr GetTheMaskGWorld() const { return fMaskGWorld; }

 protected:
  void privateFlush(const KDXRect& src, const KDXRect& dst) override;

  GWorldPtr fMaskGWorld = nullptr;
};

// Draws straight into a window port: focusing makes the port current and
// flushing puts the window's back buffer on the screen.
class KDXFastOnscreen : public KDXFastOffscreen {
 public:
  explicit KDXFastOnscreen(GrafPtr windowPort);
  ~KDXFastOnscreen() override;

  void Focus() override;
  void Unfocus() override;
  void Accumulate() override;
  void AccumulateFlush() override;
  void TargetCurrentPort() override {}
  void Target(KDXFastOffscreen*) override {}
  void Target(GrafPtr) override {}
  void CopyFrom(const KDXRect& src, const KDXRect& dst, GrafPtr port) override;
  void CopyFrom(const KDXRect& src, const KDXRect& dst, KDXFastOffscreen* other) override;
  void Flush() override;
  void Update() override;
  GWorldPtr GetTheGWorld() const override { return fWindowPort; }
  void ResizeBounds(const KDXRect& bounds, const KDXRect& targetBounds) override;
  void SetPixel(SInt16 h, SInt16 v, const RGBColor& color) override;
  void GetPixel(SInt16 h, SInt16 v, RGBColor& color) override;
  SInt16 QueryOffscreenDepth() override;
  SInt16 QueryOffscreenComponentSize() override;

 protected:
  void privateFlush(const KDXRect& src, const KDXRect& dst) override;
  void privateFocus() override;
  void privateUnfocus() override;

  GrafPtr fWindowPort;
};
