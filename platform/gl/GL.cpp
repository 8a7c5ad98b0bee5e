/*
 * Turns a few GL and AGL calls into frames for the window compositor, without drawing a pixel
 * itself. glTexImage2D notes where the client's pixels lie, glBegin to glEnd note the quad, and
 * aglSwapBuffers passes both to the window. Fences set before a swap stay pending until the
 * compositor reports through FrameRead that it has read that frame, or until a wait forces the
 * read. All of it shares one unlocked State. A context needs a drawable and must be current first:
 * without a current context the drawing calls are recorded and do nothing more.
 */
#include "platform/gl/AGL.h"

#include <map>
#include <set>

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/WindowFrames.h"

// aglCreateContext checks only that a format is given and keeps no pointer to it, so the format
// may be destroyed once the context exists.
struct OpaqueAGLPixelFormat {
  bool doubleBuffer = false;
  GLint depthSize = 0;
};

struct Texture {
  // The client's memory, borrowed: it must stay valid until a frame that uses it has been read.
  // Null means there is nothing to show, and a swap skips it.
  const UInt32* pixels = nullptr;
  int width = 0, height = 0, rowPixels = 0;
};

struct OpaqueAGLContext {
  AGLDrawable drawable = nullptr;
  int viewportWidth = 0, viewportHeight = 0;
  GLenum boundTarget = 0;
  GLuint boundTexture = 0;
  GLint rowLength = 0;
  bool clientStorage = false;
  // The quad since the last swap: its texture and the texture rectangle it spans.
  bool inQuad = false;
  // Set by glEnd and cleared by the swap that hands the quad on, so a second swap without new
  // drawing sends no frame.
  bool quadDrawn = false;
  GLuint quadTexture = 0;
  // Rectangle textures are addressed in pixels, not from 0 to 1, so these are the width and height
  // shown.
  float maxS = 0, maxT = 0;
  std::set<GLuint> fencesSinceSwap;
};

namespace {

struct State {
  std::vector<std::string> calls;
  bool failContexts = false;
  GLenum error = AGL_NO_ERROR;
  AGLContext current = nullptr;
  // The live contexts. A handle is looked up here before it is followed, so one already destroyed
  // is refused, not read.
  std::set<AGLContext> contexts;
  // Keyed by name alone, so all contexts see the same textures and aglCreateContext can ignore its
  // share argument.
  std::map<GLuint, Texture> textures;
  // Fences waiting for their frame's read, and the window that frame is on.
  std::map<GLuint, WindowRef> pendingFences;
  // Each swap's fences, until the compositor reads its frame.
  std::map<int, std::set<GLuint>> swaps;
  int nextSwap = 1;
};

State& S() {
  // Left allocated at exit, so calls made while other statics are destroyed still find it.
  static auto* s = new State;
  return *s;
}

void Record(const char* name) { S().calls.emplace_back(name); }

AGLContext Current() {
  AGLContext c = S().current;
  return c != nullptr && S().contexts.count(c) ? c : nullptr;
}

WindowRef WindowOf(AGLContext c) {
  // The window may have gone since the port was bound, so the port is checked at each use before
  // it is asked for its window.
  if (c == nullptr || c->drawable == nullptr || !IsValidPort(c->drawable)) return nullptr;
  return GetWindowFromPort(c->drawable);
}

void FrameRead(void* ref) {
  State& s = S();
  // The reference is the swap's number, not a pointer to the context, which may be destroyed
  // before its frame is read. An unknown number is ignored.
  auto it = s.swaps.find(int(reinterpret_cast<intptr_t>(ref)));
  if (it == s.swaps.end()) return;
  for (GLuint fence : it->second) s.pendingFences.erase(fence);
  s.swaps.erase(it);
}

void WaitForFence(GLuint fence) {
  auto it = S().pendingFences.find(fence);
  if (it == S().pendingFences.end()) return;
  // Copied out before the read, since the read can run FrameRead, which erases this entry and
  // leaves the iterator invalid. The erase below goes by name for the same reason and does nothing
  // if the entry is gone.
  WindowRef w = it->second;
  vxo::carbon::ReadWindowFrame(w);
  S().pendingFences.erase(fence);  // a frame gone with its window
}

}  // namespace

namespace vxo::gl {
const std::vector<std::string>& Calls() { return S().calls; }
int CountCalls(const char* name) {
  int n = 0;
  for (const std::string& c : S().calls) n += c == name;
  return n;
}
void ResetCalls() { S().calls.clear(); }
void SetContextCreationFails(bool fails) { S().failContexts = fails; }
}  // namespace vxo::gl

AGLPixelFormat aglChoosePixelFormat(const AGLDevice*, GLint, const GLint* attributes) {
  Record("aglChoosePixelFormat");
  auto* format = new OpaqueAGLPixelFormat;
  for (const GLint* a = attributes; a != nullptr && *a != AGL_NONE; ++a) {
    switch (*a) {
      case AGL_RGBA:
      case AGL_NO_RECOVERY:
      case AGL_ALLOW_OFFLINE_RENDERERS:
        break;
      case AGL_DOUBLEBUFFER:
        format->doubleBuffer = true;
        break;
      case AGL_DEPTH_SIZE:
        // Steps over the value as well, so it is not taken for an attribute: in AGL_DEPTH_SIZE, 0,
        // AGL_DOUBLEBUFFER the 0 would otherwise end the list as AGL_NONE.
        format->depthSize = *++a;
        break;
      default:
        S().error = AGL_BAD_ATTRIBUTE;
        delete format;
        return nullptr;
    }
  }
  return format;
}

void aglDestroyPixelFormat(AGLPixelFormat format) {
  Record("aglDestroyPixelFormat");
  delete format;
}

AGLContext aglCreateContext(AGLPixelFormat format, AGLContext) {
  Record("aglCreateContext");
  if (format == nullptr) {
    S().error = AGL_BAD_PIXELFMT;
    return nullptr;
  }
  if (S().failContexts) {
    S().error = AGL_BAD_ALLOC;
    return nullptr;
  }
  auto* c = new OpaqueAGLContext;
  S().contexts.insert(c);
  return c;
}

GLboolean aglDestroyContext(AGLContext context) {
  Record("aglDestroyContext");
  if (context == nullptr || !S().contexts.count(context)) {
    S().error = AGL_BAD_CONTEXT;
    return false;
  }
  // Done before the delete, because WindowOf reads the context's drawable.
  if (WindowRef w = WindowOf(context)) vxo::carbon::DetachWindowFrame(w);
  if (S().current == context) S().current = nullptr;
  S().contexts.erase(context);
  delete context;
  return true;
}

GLboolean aglSetDrawable(AGLContext context, AGLDrawable drawable) {
  Record("aglSetDrawable");
  if (context == nullptr || !S().contexts.count(context)) {
    S().error = AGL_BAD_CONTEXT;
    return false;
  }
  // Checked before anything changes, so a refused port leaves the context on its old one.
  if (drawable != nullptr && (!IsValidPort(drawable) || GetWindowFromPort(drawable) == nullptr)) {
    S().error = AGL_BAD_DRAWABLE;
    return false;
  }
  // Setting the same port again leaves its frame alone. The old window must be found here, before
  // the drawable is overwritten.
  if (drawable != context->drawable)
    if (WindowRef w = WindowOf(context)) vxo::carbon::DetachWindowFrame(w);
  context->drawable = drawable;
  return true;
}

GLboolean aglSetCurrentContext(AGLContext context) {
  Record("aglSetCurrentContext");
  if (context != nullptr && !S().contexts.count(context)) {
    S().error = AGL_BAD_CONTEXT;
    return false;
  }
  S().current = context;
  return true;
}

AGLContext aglGetCurrentContext() { return Current(); }

GLboolean aglUpdateContext(AGLContext context) {
  Record("aglUpdateContext");
  return context != nullptr && S().contexts.count(context);
}

GLboolean aglSetInteger(AGLContext context, GLenum name, const GLint* value) {
  Record("aglSetInteger");
  if (context == nullptr || !S().contexts.count(context)) {
    S().error = AGL_BAD_CONTEXT;
    return false;
  }
  // The swap interval is the one name accepted, and its value is not kept.
  if (name != AGL_SWAP_INTERVAL || value == nullptr) {
    S().error = AGL_BAD_ENUM;
    return false;
  }
  return true;
}

void aglSwapBuffers(AGLContext context) {
  Record("aglSwapBuffers");
  State& s = S();
  if (context == nullptr || !s.contexts.count(context)) {
    s.error = AGL_BAD_CONTEXT;
    return;
  }
  WindowRef w = WindowOf(context);
  if (w == nullptr) {
    s.error = AGL_BAD_DRAWABLE;
    return;
  }
  auto tex = s.textures.find(context->quadTexture);
  // With no quad or no pixels the swap ends without an error. Its fences stay with the context and
  // go out with the next swap that has a frame. The texture is looked up now, so one deleted since
  // glEnd gives no frame.
  if (!context->quadDrawn || tex == s.textures.end() || tex->second.pixels == nullptr) return;
  int swap = s.nextSwap++;
  // Entered before the frame is handed over, so that FrameRead finds the fences even if the frame
  // is read within that call.
  s.swaps[swap] = context->fencesSinceSwap;
  context->fencesSinceSwap.clear();
  context->quadDrawn = false;
  const Texture& t = tex->second;
  // For a 640 by 480 quad on a texture with rows of 1024 pixels, the frame carries 1024 as its row
  // length and 640 and 480 as the part to show. Only the pointer to the pixels is passed.
  vxo::carbon::WindowFrame frame{t.pixels,
                                 t.rowPixels,
                                 t.width,
                                 t.height,
                                 int(context->maxS),
                                 int(context->maxT),
                                 context->viewportWidth,
                                 context->viewportHeight,
                                 FrameRead,
                                 reinterpret_cast<void*>(intptr_t(swap))};
  vxo::carbon::SwapWindowFrame(w, frame);
}

GLenum aglGetError() {
  GLenum e = S().error;
  S().error = AGL_NO_ERROR;
  return e;
}

const GLubyte* aglErrorString(GLenum code) {
  const char* text = "unknown error";
  switch (code) {
    case AGL_NO_ERROR: text = "no error"; break;
    case AGL_BAD_ATTRIBUTE: text = "invalid pixel format attribute"; break;
    case AGL_BAD_DRAWABLE: text = "invalid drawable"; break;
    case AGL_BAD_CONTEXT: text = "invalid context"; break;
    case AGL_BAD_PIXELFMT: text = "invalid pixel format"; break;
    case AGL_BAD_ENUM: text = "invalid enumerant"; break;
    case AGL_BAD_ALLOC: text = "no renderer for the pixel format"; break;
    default: break;
  }
  return reinterpret_cast<const GLubyte*>(text);
}

void glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) { Record("glClearColor"); }
void glClear(GLbitfield) { Record("glClear"); }
void glEnable(GLenum) { Record("glEnable"); }
void glDisable(GLenum) { Record("glDisable"); }

void glPixelStorei(GLenum name, GLint value) {
  Record("glPixelStorei");
  // These settings work on the next glTexImage2D. Textures already specified keep what they were
  // given.
  if (AGLContext c = Current()) {
    if (name == GL_UNPACK_ROW_LENGTH) c->rowLength = value;
    if (name == GL_UNPACK_CLIENT_STORAGE_APPLE) c->clientStorage = value != 0;
  }
}

void glTexEnvi(GLenum, GLenum, GLint) { Record("glTexEnvi"); }

void glViewport(GLint, GLint, GLsizei width, GLsizei height) {
  Record("glViewport");
  if (AGLContext c = Current()) {
    c->viewportWidth = width;
    c->viewportHeight = height;
  }
}

void glMatrixMode(GLenum) { Record("glMatrixMode"); }
void glLoadIdentity() { Record("glLoadIdentity"); }

void glBindTexture(GLenum target, GLuint texture) {
  Record("glBindTexture");
  if (AGLContext c = Current()) {
    c->boundTarget = target;
    c->boundTexture = texture;
  }
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
  Record("glDeleteTextures");
  for (GLsizei i = 0; textures != nullptr && i < n; ++i) {
    // A fence with the texture's own name is waited for first, so a waiting frame is read before
    // the texture goes and the client may free the memory. Fences under other names are not looked
    // at.
    WaitForFence(textures[i]);
    S().textures.erase(textures[i]);
  }
}

void glTexParameteri(GLenum, GLenum, GLint) { Record("glTexParameteri"); }
void glTextureRangeAPPLE(GLenum, GLsizei, const GLvoid*) { Record("glTextureRangeAPPLE"); }

void glTexImage2D(GLenum target, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum, GLenum,
                  const GLvoid* pixels) {
  Record("glTexImage2D");
  AGLContext c = Current();
  if (c == nullptr || target != GL_TEXTURE_RECTANGLE_EXT || c->boundTexture == 0) return;
  // Makes the entry on first use and overwrites it on later calls, so a name can be given new
  // memory or a new size.
  Texture& t = S().textures[c->boundTexture];
  // Client storage keeps the memory itself; without it the texture would
  // need a copy, which these buffers never ask for.
  t.pixels = c->clientStorage ? static_cast<const UInt32*>(pixels) : nullptr;
  t.width = width;
  t.height = height;
  // Counted in pixels: a width of 300 with a row length of 320 starts each row 320 pixels after
  // the last, and a row length of 0 gives 300.
  t.rowPixels = c->rowLength > 0 ? c->rowLength : width;
}

void glTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) {
  Record("glTexSubImage2D");
}

void glBegin(GLenum mode) {
  Record("glBegin");
  if (AGLContext c = Current()) {
    // Any other mode turns this off, so its coordinates and its glEnd leave the last quad's
    // texture and drawn mark as they were.
    c->inQuad = mode == GL_QUADS;
    c->maxS = c->maxT = 0;
  }
}

void glTexCoord2f(GLfloat s, GLfloat t) {
  Record("glTexCoord2f");
  if (AGLContext c = Current(); c != nullptr && c->inQuad) {
    // Only the largest values are kept, so the order of the corners does not matter: (0,0),
    // (640,0), (640,480), (0,480) give 640 and 480. The part shown is taken to start at 0,0.
    if (s > c->maxS) c->maxS = s;
    if (t > c->maxT) c->maxT = t;
  }
}

void glVertex2f(GLfloat, GLfloat) { Record("glVertex2f"); }

void glEnd() {
  Record("glEnd");
  if (AGLContext c = Current(); c != nullptr && c->inQuad) {
    c->inQuad = false;
    c->quadDrawn = true;
    // Fixed here, so binding another texture before the swap does not change the frame.
    c->quadTexture = c->boundTexture;
  }
}

void glSetFenceAPPLE(GLuint fence) {
  Record("glSetFenceAPPLE");
  AGLContext c = Current();
  WindowRef w = WindowOf(c);
  // Without a window no frame could complete the fence, so it is not made pending and tests as
  // done.
  if (w == nullptr) return;
  c->fencesSinceSwap.insert(fence);
  // The window is kept with the fence so that WaitForFence knows whose frame to read.
  S().pendingFences[fence] = w;
}

GLboolean glTestFenceAPPLE(GLuint fence) {
  Record("glTestFenceAPPLE");
  // A name that was not set, or whose frame has been read, counts as complete.
  return S().pendingFences.count(fence) == 0;
}

void glFinishObjectAPPLE(GLenum, GLint name) {
  Record("glFinishObjectAPPLE");
  // The kind of object makes no difference, since a texture's name is taken as the name of its
  // fence.
  WaitForFence(GLuint(name));
}

void glFinish() {
  Record("glFinish");
  // Fences are not touched here: they complete through FrameRead when the waiting frame is read.
  if (WindowRef w = WindowOf(Current())) vxo::carbon::ReadWindowFrame(w);
}
