// The OpenGL calls with which a drawing buffer presents itself on its
// window: a rectangle texture kept in the client's own pixel memory (read
// in place, nothing copied per frame), one textured quad over the
// viewport, a fence on the texture. The card is the window compositor: a
// swap (AGL.h) hands the quad's texture memory to the window's next
// composition, and the fence completes once it has been read.
// Every call is recorded by name for tests (vxo::gl). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

typedef UInt32 GLenum;
typedef UInt32 GLuint;
typedef SInt32 GLint;
typedef SInt32 GLsizei;
typedef UInt32 GLbitfield;
typedef float GLfloat;
typedef double GLclampd;
typedef float GLclampf;
typedef UInt8 GLboolean;
typedef UInt8 GLubyte;
typedef void GLvoid;

enum : GLenum {
  GL_DEPTH_BUFFER_BIT = 0x0100,
  GL_COLOR_BUFFER_BIT = 0x4000,
  GL_QUADS = 0x0007,
  GL_DEPTH_TEST = 0x0B71,
  GL_UNPACK_ROW_LENGTH = 0x0CF2,
  GL_UNPACK_ALIGNMENT = 0x0CF5,
  GL_TEXTURE_2D = 0x0DE1,
  GL_RGBA = 0x1908,
  GL_MODELVIEW = 0x1700,
  GL_PROJECTION = 0x1701,
  GL_NEAREST = 0x2600,
  GL_TEXTURE_ENV = 0x2300,
  GL_TEXTURE_ENV_MODE = 0x2200,
  GL_REPLACE = 0x1E01,
  GL_TEXTURE_MAG_FILTER = 0x2800,
  GL_TEXTURE_MIN_FILTER = 0x2801,
  GL_TEXTURE_WRAP_S = 0x2802,
  GL_TEXTURE_WRAP_T = 0x2803,
  GL_CLAMP_TO_EDGE = 0x812F,
  GL_BGRA = 0x80E1,
  GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367,
  GL_TEXTURE_RECTANGLE_EXT = 0x84F5,
  GL_TEXTURE_STORAGE_HINT_APPLE = 0x85BC,
  GL_STORAGE_SHARED_APPLE = 0x85BF,
  GL_UNPACK_CLIENT_STORAGE_APPLE = 0x85B2,
  GL_FENCE_APPLE = 0x8A0B,
};

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void glClear(GLbitfield mask);
void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glPixelStorei(GLenum name, GLint value);
void glTexEnvi(GLenum target, GLenum name, GLint value);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void glMatrixMode(GLenum mode);
void glLoadIdentity();
void glBindTexture(GLenum target, GLuint texture);
void glDeleteTextures(GLsizei n, const GLuint* textures);
void glTexParameteri(GLenum target, GLenum name, GLint value);
void glTextureRangeAPPLE(GLenum target, GLsizei length, const GLvoid* pointer);
// With client storage on, the texture keeps the pointer and reads the
// memory in place (row length from GL_UNPACK_ROW_LENGTH, else width).
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels);
// Says that the memory changed; nothing is copied.
void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const GLvoid* pixels);
void glBegin(GLenum mode);
void glTexCoord2f(GLfloat s, GLfloat t);
void glVertex2f(GLfloat x, GLfloat y);
void glEnd();
// A fence after the commands so far: it completes when the frame they
// drew has been read by the compositor.
void glSetFenceAPPLE(GLuint fence);
GLboolean glTestFenceAPPLE(GLuint fence);
// Waits until the object (GL_FENCE_APPLE: a fence; a texture target: the
// fence of that name) is finished with: a waiting frame is read now.
void glFinishObjectAPPLE(GLenum object, GLint name);
void glFinish();

namespace vxo::gl {
// The names of the calls made since the last reset, in order.
const std::vector<std::string>& Calls();
int CountCalls(const char* name);
void ResetCalls();
// Makes aglCreateContext fail (as with no accelerated renderer) while set.
void SetContextCreationFails(bool fails);
}  // namespace vxo::gl
