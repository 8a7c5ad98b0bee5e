// Core Graphics contexts on a QuickDraw port's pixels: QDBeginCGContext
// gives a context whose origin is the port rectangle's bottom-left with y
// up, clipped to the port's clip and visible regions, smoothed by default.
// Only the calls the system draws with. Main thread only.
// Results: QDBeginCGContext answers noErr or paramErr (no port or context).
#pragma once

#include "platform/carbon/QDPorts.h"
#include "platform/cf/CFURL.h"

typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
struct CGSize {
  CGFloat width;
  CGFloat height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRect{{x, y}, {w, h}}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return CGSize{w, h}; }
inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }

typedef struct CGContext* CGContextRef;

OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context);
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context);

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
void CGContextClipToRect(CGContextRef c, CGRect rect);
// Paths: begun empty, drawn (and emptied) by CGContextDrawPath.
enum CGPathDrawingMode { kCGPathFill = 0, kCGPathEOFill = 1, kCGPathStroke = 2, kCGPathFillStroke = 3, kCGPathEOFillStroke = 4 };
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextClosePath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextFlush(CGContextRef c);
// The opacity images are drawn at (part of the saved state; 1 at first).
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
// A shadow under what is drawn next (images): offset in context units (y
// up) and blur radius; part of the saved state, none at first.
void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur);

// Images: PNG files decoded by Cairo. A data provider holds a file's
// bytes; an image its decoded pixels. Create/Copy results are released by
// the caller; a null argument gives null (Get calls give 0).
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGImage* CGImageRef;
typedef SInt32 CGColorRenderingIntent;
enum : SInt32 { kCGRenderingIntentDefault = 0 };

// Null when the URL's file cannot be read (or is over 64 MiB).
CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url);
void CGDataProviderRelease(CGDataProviderRef provider);
// Null when the bytes are not a PNG image; decode must be null.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode, bool shouldInterpolate,
                                            CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
// Draws the image scaled into rect (context coordinates, y up).
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);
