// Undo and redo on a small model whose setter records the inverse command,
// as the console's model setters do.
#include "framework/KDXUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/KDXString.h"

namespace {

struct Model;

// Sets one slot of the model back to a value; the setter records the inverse.
struct SetCommand : KDXCommand {
  SetCommand(Model* m, int slot, int value, int* alive) : KDXCommand(m), slot(slot), value(value), alive(alive) {
    ++*alive;
  }
  ~SetCommand() override { --*alive; }
  void Perform(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& d) override { d = ("Set " + std::to_string(slot)).c_str(); }
  int slot, value;
  int* alive;
};

struct Model {
  int alive = 0;  // commands in existence; declared first so it outlives the manager
  KDXUndoManager manager;
  int values[4] = {};
  std::vector<std::string> log;
  void Set(int slot, int value) {
    log.push_back(std::to_string(slot) + "=" + std::to_string(value));
    manager.AddUndoCommand(new SetCommand(this, slot, values[slot], &alive));
    values[slot] = value;
  }
};

void SetCommand::Perform(KDXUndoManager*) {
  if (fDirectObject != nullptr) static_cast<Model*>(fDirectObject)->Set(slot, value);
}

struct Listener : KDXUndoNotifier {
  using KDXUndoNotifier::KDXUndoNotifier;
  void WillUndo() override { heard += "W"; }
  void DidUndo() override { heard += "D"; }
  void WillRedo() override { heard += "w"; }
  void DidRedo() override { heard += "d"; }
  std::string heard;
};

TEST(KDXUndoManager, AGroupUndoesInOneStepNewestFirstAndItsInversesRedoAsOne) {
  Model m;
  Listener listener(&m.manager);
  m.manager.BeginUndoGroup();
  m.Set(0, 1);
  m.Set(1, 2);
  m.Set(2, 3);
  m.manager.EndUndoGroup();
  EXPECT_EQ(m.manager.QueryUndoDepth(), 1u);
  m.log.clear();
  m.manager.Undo();
  EXPECT_EQ(m.log, (std::vector<std::string>{"2=0", "1=0", "0=0"}));
  EXPECT_EQ(m.manager.QueryUndoDepth(), 0u);
  EXPECT_EQ(m.manager.QueryRedoDepth(), 1u);
  m.log.clear();
  m.manager.Redo();
  EXPECT_EQ(m.log, (std::vector<std::string>{"0=1", "1=2", "2=3"}));
  EXPECT_EQ(m.manager.QueryUndoDepth(), 1u);
  EXPECT_EQ(m.manager.QueryRedoDepth(), 0u);
  EXPECT_EQ(listener.heard, "WDwd");
  // Nothing to redo: no notification.
  m.manager.Redo();
  EXPECT_EQ(listener.heard, "WDwd");
}

TEST(KDXUndoManager, RedoHistoryIsClearedByANewChangeOnly) {
  Model m;
  m.Set(0, 1);  // a step of its own
  m.Set(0, 2);
  EXPECT_EQ(m.manager.QueryUndoDepth(), 2u);
  m.manager.Undo();
  m.manager.Undo();
  EXPECT_EQ(m.values[0], 0);
  EXPECT_EQ(m.manager.QueryRedoDepth(), 2u);
  m.manager.Redo();  // records during redo keep the rest of the history
  EXPECT_EQ(m.values[0], 1);
  EXPECT_EQ(m.manager.QueryRedoDepth(), 1u);
  m.Set(3, 9);  // a new change voids it
  EXPECT_EQ(m.manager.QueryRedoDepth(), 0u);
}

TEST(KDXUndoManager, UndoInsideAnOpenGroupUndoesOnlyTheNewest) {
  Model m;
  m.Set(3, 7);
  m.manager.BeginUndoGroup();
  m.manager.Undo();  // open and empty: nothing, though the stack holds a step
  EXPECT_EQ(m.values[3], 7);
  m.Set(0, 1);
  m.Set(1, 2);
  m.manager.Undo();
  EXPECT_EQ(m.values[1], 0);
  EXPECT_EQ(m.values[0], 1);
  EXPECT_TRUE(m.manager.CanUndo());
  EXPECT_TRUE(m.manager.QueryHasPendingGroup());
  EXPECT_EQ(m.manager.QueryNestingLevel(), 0);
  KDXString d("unchanged");
  m.manager.QueryUndoDescription(d);
  EXPECT_STREQ(d, "Set 0");
  m.manager.EndUndoGroup();
  EXPECT_EQ(m.manager.QueryUndoDepth(), 2u);
  m.manager.Undo();
  EXPECT_EQ(m.values[0], 0);
}

TEST(KDXUndoManager, DisabledAddingRecordsNothingAndOwnsWhatItIsGiven) {
  Model m;
  m.Set(0, 1);
  m.manager.Undo();
  ASSERT_EQ(m.manager.QueryRedoDepth(), 1u);
  m.manager.DisableAddingCommands();
  m.Set(1, 5);
  m.manager.EnableAddingCommands();
  EXPECT_EQ(m.manager.QueryUndoDepth(), 0u);
  EXPECT_EQ(m.manager.QueryRedoDepth(), 1u);
  EXPECT_EQ(m.alive, 1);  // only the redo step's command is left
}

TEST(KDXUndoManager, UnbalancedEndDropsCommandsUntilBalanced) {
  Model m;
  m.manager.EndUndoGroup();
  testing::internal::CaptureStderr();
  m.Set(0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "....Dropping command\n");
  EXPECT_EQ(m.manager.QueryUndoDepth(), 0u);
  EXPECT_EQ(m.alive, 0);
  m.manager.BeginUndoGroup();  // back to -1
  m.Set(0, 2);
  EXPECT_EQ(m.manager.QueryUndoDepth(), 1u);
}

TEST(KDXUndoManager, TagsDescriptionsRetargetAndTheCurrentTarget) {
  Model m;
  EXPECT_EQ(m.manager.CreateTag(), 3);
  EXPECT_EQ(m.manager.CreateTag(), 5);
  KDXString d("unchanged");
  m.manager.QueryUndoDescription(d);
  m.manager.QueryRedoDescription(d);
  EXPECT_STREQ(d, "unchanged");
  m.Set(2, 4);
  m.manager.QueryUndoDescription(d);
  EXPECT_STREQ(d, "Set 2");
  Model other;
  m.manager.Retarget(&m, &other);
  m.manager.Undo();  // now performed on the other model
  EXPECT_EQ(m.values[2], 4);
  EXPECT_EQ(other.log, (std::vector<std::string>{"2=0"}));
  m.manager.MakeCurrentUndoTarget();
  EXPECT_EQ(KDXUndoManager::QueryCurrentUndoTarget(), &m.manager);
}

TEST(KDXUndoManager, DestructionDeletesEveryCommand) {
  int alive = 0;
  {
    KDXUndoManager manager;
    manager.AddUndoCommand(new SetCommand(nullptr, 0, 0, &alive));
    manager.AddUndoCommand(new SetCommand(nullptr, 0, 0, &alive));
    manager.Undo();  // performs nothing: the base-less model is absent
    manager.BeginUndoGroup();
    manager.AddUndoCommand(new SetCommand(nullptr, 0, 0, &alive));
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
