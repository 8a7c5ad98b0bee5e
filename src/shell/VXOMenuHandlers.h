// The console's command handlers of the menu manager's chain and their
// item adjusters: about, allow background, preferences, command keys,
// the boxes' start-up state, save and save as, undo and redo. Each handler's constructor installs its
// own adjusters with gMenuManager, which must exist. Main thread only.
#pragma once

#include "framework/TMenuManager.h"

class KDXAboutCommandHandler : public TCommandHandler {
 public:
  int HandleCommand(long command) override;
};

// 'alwB': toggles the window manager's monopolise flag, stores it under
// 'mnop' and writes the preferences at once.
class KDXAllowBackgroundCommandHandler : public TCommandHandler {
 public:
  KDXAllowBackgroundCommandHandler();
  int HandleCommand(long command) override;
};
// Enabled; the diamond mark while background operation is allowed.
class KDXAllowBackgroundAdjuster : public TItemAdjuster {
 public:
  KDXAllowBackgroundAdjuster() : TItemAdjuster('alwB') {}
  void AdjustMenus() override;
};

class KDXPrefsCommandHandler : public TCommandHandler {
 public:
  KDXPrefsCommandHandler();
  int HandleCommand(long command) override;
};
class KDXPrefsAdjuster : public TItemAdjuster {
 public:
  KDXPrefsAdjuster() : TItemAdjuster('shwP') {}
};

class KDXEditCommandsCommandHandler : public TCommandHandler {
 public:
  KDXEditCommandsCommandHandler();
  int HandleCommand(long command) override;
};
class KDXEditCommandsAdjuster : public TItemAdjuster {
 public:
  KDXEditCommandsAdjuster() : TItemAdjuster('edCK') {}
};

// 'save' and 'savA' on the first window of the document layer.
class KDXSaveCommandsHandler : public TCommandHandler {
 public:
  KDXSaveCommandsHandler();
  int HandleCommand(long command) override;
};
class KDXSaveItemAdjuster : public TItemAdjuster {
 public:
  KDXSaveItemAdjuster() : TItemAdjuster('save') {}
  bool GetItemState() override;
};
class KDXSaveAsItemAdjuster : public TItemAdjuster {
 public:
  KDXSaveAsItemAdjuster() : TItemAdjuster('savA') {}
  bool GetItemState() override;
};

// Enabled when there is an undo target that can undo (redo).
class KDXUndoAdjuster : public TItemAdjuster {
 public:
  KDXUndoAdjuster() : TItemAdjuster('undo') {}
  bool GetItemState() override;
};
class KDXRedoAdjuster : public TItemAdjuster {
 public:
  KDXRedoAdjuster() : TItemAdjuster('redo') {}
  bool GetItemState() override;
};
