// QuickDraw stand-in, the part resources need so far: rectangles and
// pictures. A 'PICT' resource is a picture: a big-endian u16 size, then the
// frame (top, left, bottom, right as big-endian i16), then its image: our
// pictures hold a PNG file there. Regions are in QDRegions.h.
// Main thread only.
#pragma once

#include "platform/carbon/QDRegions.h"
#include "platform/carbon/QuickDrawTypes.h"

// A picture is a handle to its bytes as stored (the opaque record of QuickDraw).
struct Picture;
typedef Picture** PicHandle;

// The picture's frame; an all-zero rectangle when the data is shorter than
// the header. Returns bounds.
Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds);
// Draws the picture's image scaled (whole pixels, no smoothing) into the
// rectangle of the current port, through its clip; transparent pixels
// leave the port alone. A picture whose data is not a PNG image draws nothing.
void DrawPicture(PicHandle picture, const Rect* destination);
