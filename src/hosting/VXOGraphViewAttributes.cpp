/*
 * Streams the editor's view state of a graph and of its nodes as fixed-order fields, and keeps a
 * node's port arrays sized to its port counts. Each ReadFrom must take the fields in the order its
 * WriteTo puts them. For ports only the counts are stored, so reading a node leaves blank entries
 * of the right number. The factories at the end make default objects for ReadFrom to fill.
 */
#include "hosting/VXOGraphViewAttributes.h"

#include <algorithm>

#include "framework/QVStream.h"
#include "hosting/VXOParameterHandler.h"

namespace {

SInt32 ReadLong(QVStream* s) {
  SInt32 v = 0;
  s->ReadAtomBig(v);
  return v;
}

// Any nonzero byte counts as true; a missing byte reads as false.
bool ReadBool(QVStream* s) {
  UInt8 b = 0;
  if (s->ReadData(&b, 1) != 1) return false;
  return b != 0;
}

void WriteBool(QVStream* s, bool b) {
  const UInt8 byte = b ? 1 : 0;
  s->WriteData(&byte, 1);
}

}  // namespace

// The parameters come v first but fOrigin is built h first, so take care to keep the swap.
VXOGraphViewAttribute::VXOGraphViewAttribute(SInt32 v, SInt32 h)
    : fLaidOut(false), fSecondFlag(true), fThirdFlag(false), fOrigin(h, v) {}

void VXOGraphViewAttribute::WriteTo(QVStream* stream) {
  // A version that is written as 0. With three flag bytes and two 4-byte coordinates the body is 4
  // + 3 + 8 = 15 bytes, which is kBodySize.
  stream->WriteAtomBig(SInt32(0));
  WriteBool(stream, fLaidOut);
  WriteBool(stream, fSecondFlag);
  WriteBool(stream, fThirdFlag);
  stream->WriteAtomBig(SInt32(fOrigin.h));
  stream->WriteAtomBig(SInt32(fOrigin.v));
}

void VXOGraphViewAttribute::ReadFrom(QVStream* stream) {
  ReadLong(stream);  // version, not used
  fLaidOut = ReadBool(stream);
  fSecondFlag = ReadBool(stream);
  fThirdFlag = ReadBool(stream);
  fOrigin.h = ReadLong(stream);
  fOrigin.v = ReadLong(stream);
}

QVAttributeFactoryProc VXOGraphViewAttribute::GetFactoryAddress() { return VXOGraphViewAttributeFactory; }

VXONodeGraphViewAttribute::VXONodeGraphViewAttribute(const KDXPoint& centre, SInt32 inputs, SInt32 outputs)
    : fHalfWidth(50), fHalfHeight(30), fCentre(centre) {
  SizePorts(inputs, outputs);
}

VXONodeGraphViewAttribute::~VXONodeGraphViewAttribute() { delete fParameterHandler; }

void VXONodeGraphViewAttribute::SetParameterHandler(VXOParameterHandler* handler) {
  // Without this test, setting the current handler again would delete it and keep the dangling
  // pointer. Null deletes the current handler and leaves none.
  if (handler == fParameterHandler) return;
  delete fParameterHandler;
  fParameterHandler = handler;
}

void VXONodeGraphViewAttribute::SizePorts(SInt32 inputs, SInt32 outputs) {
  // Counts of -3 and 2000 become 0 and 1024.
  const size_t in = size_t(std::clamp<SInt32>(inputs, 0, kMaxPorts));
  const size_t out = size_t(std::clamp<SInt32>(outputs, 0, kMaxPorts));
  fInputRects.resize(in);
  fInputHotspots.resize(in);
  fInputHighlights.resize(in, false);
  fOutputRects.resize(out);
  fOutputHotspots.resize(out);
  fOutputHighlights.resize(out, false);
}

void VXONodeGraphViewAttribute::ClearHighlights() {
  std::fill(fInputHighlights.begin(), fInputHighlights.end(), false);
  std::fill(fOutputHighlights.begin(), fOutputHighlights.end(), false);
}

KDXRect VXONodeGraphViewAttribute::QueryRect() const {
  // With half sizes 50 and 30, a centre at h 200, v 100 gives 70, 150, 250, 130.
  return KDXRect(fCentre.v - fHalfHeight, fCentre.h - fHalfWidth, fCentre.h + fHalfWidth, fCentre.v + fHalfHeight);
}

void VXONodeGraphViewAttribute::WriteTo(QVStream* stream) {
  // Nine 4-byte fields and three flag bytes make 39, which is kBodySize. A field added later
  // belongs at the end, with kVersion raised and a version test in ReadFrom, as fFlipped has.
  stream->WriteAtomBig(kVersion);
  stream->WriteAtomBig(SInt32(fInputRects.size()));
  stream->WriteAtomBig(SInt32(fOutputRects.size()));
  stream->WriteAtomBig(fHalfWidth);
  stream->WriteAtomBig(fHalfHeight);
  stream->WriteAtomBig(SInt32(fCentre.h));
  stream->WriteAtomBig(SInt32(fCentre.v));
  stream->WriteAtomBig(SInt32(fAnchor.h));
  stream->WriteAtomBig(SInt32(fAnchor.v));
  WriteBool(stream, fSelected);
  WriteBool(stream, fAnchored);
  WriteBool(stream, fFlipped);
}

void VXONodeGraphViewAttribute::ReadFrom(QVStream* stream) {
  const SInt32 version = ReadLong(stream);
  const SInt32 inputs = ReadLong(stream);
  const SInt32 outputs = ReadLong(stream);
  // Tested before the geometry is touched, so a bad count never sizes an array. The rest of the
  // body stays unread; QVAttributes::ReadFrom moves the stream past it.
  if (inputs < 0 || outputs < 0 || inputs > kMaxPorts || outputs > kMaxPorts) {
    fReadValid = false;
    return;
  }
  fHalfWidth = ReadLong(stream);
  fHalfHeight = ReadLong(stream);
  fCentre.h = ReadLong(stream);
  fCentre.v = ReadLong(stream);
  fAnchor.h = ReadLong(stream);
  fAnchor.v = ReadLong(stream);
  fSelected = ReadBool(stream);
  fAnchored = ReadBool(stream);
  // A version 0 body carries no such flag, and reading one would take a byte beyond its end.
  fFlipped = version >= 1 ? ReadBool(stream) : false;
  fDragging = false;
  // Unlike the resize in SizePorts, assign overwrites the old entries, so nothing from before the
  // read survives in the arrays.
  fInputRects.assign(size_t(inputs), KDXRect());
  fInputHotspots.assign(size_t(inputs), KDXPoint());
  fInputHighlights.assign(size_t(inputs), false);
  fOutputRects.assign(size_t(outputs), KDXRect());
  fOutputHotspots.assign(size_t(outputs), KDXPoint());
  fOutputHighlights.assign(size_t(outputs), false);
}

QVAttributeFactoryProc VXONodeGraphViewAttribute::GetFactoryAddress() { return VXONodeGraphViewAttributeFactory; }

extern "C" QVAttribute* VXOGraphViewAttributeFactory() { return new VXOGraphViewAttribute(); }
extern "C" QVAttribute* VXONodeGraphViewAttributeFactory() { return new VXONodeGraphViewAttribute(); }
