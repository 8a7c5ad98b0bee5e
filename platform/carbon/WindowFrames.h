// What an OpenGL swap hands the window compositor: a frame whose pixels
// are read at the swap, only what differs from the last frame reaching the
// desktop; the window shows the frame's copy over its content until the
// frame is detached. The read callback, called when the desktop is next
// composed (or at once when a fence wait asks for it), tells the swap's
// owner that its pixel memory may be written again. Also the count of
// compositions, for tests. Main thread only.
#pragma once

#include "platform/carbon/MacWindows.h"

namespace vxo::carbon {

struct WindowFrame {
  const UInt32* pixels;     // 0xFFRRGGBB, native order
  int rowPixels;            // pixels from one row to the next
  int textureWidth;         // the texture's extent: reads beyond repeat its edge
  int textureHeight;
  int width;                // the texture rectangle spread over the viewport
  int height;
  int viewportWidth;        // the frame's size on the window, from its top-left
  int viewportHeight;
  void (*read)(void* ref);  // called once the pixels were read
  void* ref;
};

// A second swap before the first was read has the first read at once.
void SwapWindowFrame(WindowRef window, const WindowFrame& frame);
// Reads a frame still waiting; nothing when there is none.
void ReadWindowFrame(WindowRef window);
// The window shows its port again; a waiting frame is read first.
void DetachWindowFrame(WindowRef window);
bool HasWindowFrame(WindowRef window);
// Compositions of the desktop that painted it (none while screen updates are off).
int ComposeCount();

}  // namespace vxo::carbon
