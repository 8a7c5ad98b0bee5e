// The framework's cursor control. Its state is global (one instance,
// gCursor): the arrow, the I-beam and cursors from resources, hide, show
// and obscure, a lock that leaves the cursor to another component, and the
// animated busy cursor ('acur' 128) that Step advances one frame per more
// than 16 units of progress. Tacur is one animated cursor. Main thread only.
#pragma once

#include <vector>

#include "platform/carbon/Cursors.h"

// An 'acur' resource: a 16-bit frame count, a 16-bit current frame, then
// one 4-byte entry per frame whose first 16 bits are a 'CURS' id. The frame
// cursors are kept in a table of the object's own, so the resource stays
// as it was loaded.
class Tacur {
 public:
  explicit Tacur(short id);
  // The next (or previous) frame's cursor; the watch without frames.
  CursHandle Next();
  CursHandle Previous();
  int QueryFrameCount() const { return int(fFrames.size()); }
  int QueryCurrentFrame() const { return fCurrent; }

 private:
  Handle fResource = nullptr;
  std::vector<CursHandle> fFrames;
  int fCurrent = 0;
};

class TCursor {
 public:
  // Nothing of these happens while the cursor is locked or busy.
  void Set(short id);  // the colour cursor of that id when there is one, else 'CURS' id
  void Arrow();
  void IBeam();
  void Hide();
  void Show();
  void Obscure();

  void LockCursor();
  void UnlockCursor();  // asserts "Unbalanced UnlockCursor call!" without a lock

  void Busy();
  void Step(int amount);
  void Done();

  // The global state, for tests.
  static int QueryLockLevel();
  static int QueryBusyCounter();
  static int QueryStepCount();
  static bool QueryIsMyCursor();
  static const Tacur* QueryAnimatedCursor();
};

extern TCursor gCursor;
