// What the per-box state record needs of a box's monitor controller: its
// section of the record and the removal of the gain nodes it placed in
// the box's graphs. The monitor controller implements it; the model knows
// it only through this.
#pragma once

#include "framework/QVStream.h"

class VXOMonitorControllerSection {
 public:
  virtual ~VXOMonitorControllerSection() = default;
  // Removes the gain-control nodes it placed in the box's graphs.
  virtual void CleanPlugins() = 0;
  virtual void Serialize(QVStream& stream) = 0;
  // Both raise notEnoughBytes on a section that is cut or whose counts do
  // not fit the bytes left. SkipSection reads a section into a scratch
  // controller and drops it, leaving this one as it is.
  virtual void Unserialize(QVStream& stream) = 0;
  virtual void SkipSection(QVStream& stream) = 0;
};
