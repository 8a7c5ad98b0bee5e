// AGL: pixel formats and contexts bound to a window port, the current
// context, swaps (which hand the drawn frame to the window compositor),
// errors. A context draws only on a port that belongs to a window.
// Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"
#include "platform/gl/GL.h"

typedef struct OpaqueAGLPixelFormat* AGLPixelFormat;
typedef struct OpaqueAGLContext* AGLContext;
typedef CGrafPtr AGLDrawable;
typedef struct OpaqueAGLDevice* AGLDevice;

enum : GLint {
  AGL_NONE = 0,
  AGL_RGBA = 4,
  AGL_DOUBLEBUFFER = 5,
  AGL_DEPTH_SIZE = 12,
  AGL_NO_RECOVERY = 72,
  AGL_ALLOW_OFFLINE_RENDERERS = 96,
  AGL_SWAP_INTERVAL = 222,
};

enum : GLenum {
  AGL_NO_ERROR = 0,
  AGL_BAD_ATTRIBUTE = 10000,
  AGL_BAD_DRAWABLE = 10004,
  AGL_BAD_CONTEXT = 10006,
  AGL_BAD_PIXELFMT = 10008,
  AGL_BAD_ENUM = 10012,
  AGL_BAD_ALLOC = 10016,
};

// Attributes end with AGL_NONE; integer attributes are followed by their value.
AGLPixelFormat aglChoosePixelFormat(const AGLDevice* devices, GLint deviceCount, const GLint* attributes);
void aglDestroyPixelFormat(AGLPixelFormat format);
AGLContext aglCreateContext(AGLPixelFormat format, AGLContext share);
GLboolean aglDestroyContext(AGLContext context);
// Null detaches the context; a port of no window is refused (AGL_BAD_DRAWABLE).
GLboolean aglSetDrawable(AGLContext context, AGLDrawable drawable);
GLboolean aglSetCurrentContext(AGLContext context);
AGLContext aglGetCurrentContext();
GLboolean aglUpdateContext(AGLContext context);
GLboolean aglSetInteger(AGLContext context, GLenum name, const GLint* value);
// Hands the quad drawn since the last swap to the window's compositor.
void aglSwapBuffers(AGLContext context);
// The last error, cleared by reading it.
GLenum aglGetError();
const GLubyte* aglErrorString(GLenum code);
