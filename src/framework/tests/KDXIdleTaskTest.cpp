#include "framework/KDXIdleTask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string gRan;

struct Named : KDXIdleTask {
  explicit Named(char c) : name(c) {}
  void Idle() override {
    gRan += name;
    if (onIdle) onIdle(this);
  }
  char name;
  void (*onIdle)(Named*) = nullptr;
};

TEST(KDXIdleTask, RunInOrderAndRemovalShiftsDown) {
  gRan.clear();
  Named a('A'), c('C');
  auto* b = new Named('B');
  // C was made before B: order is registration order A, C, B.
  gIdler.RunTasks();
  EXPECT_EQ(gRan, "ACB");
  Named* d = new Named('D');
  delete b;
  EXPECT_EQ(gIdler.QueryTaskCount(), 3);
  EXPECT_EQ(a.fIndex, 0);
  EXPECT_EQ(c.fIndex, 1);
  EXPECT_EQ(d->fIndex, 2);
  // An index at or beyond the count changes nothing.
  Named stray('S');
  delete d;
  stray.fIndex = 7;
  gIdler.RemoveTask(&stray);
  EXPECT_EQ(gIdler.QueryTaskCount(), 3);
  stray.fIndex = 2;  // back in place for its destructor
}

TEST(KDXIdleTask, SelfRemovalSkipsTheNextUntilTheNextTick) {
  gRan.clear();
  Named a('A'), c('C');
  auto* b = new Named('B');
  Named d('D');
  b->onIdle = [](Named* self) { delete self; };
  a.onIdle = [](Named*) {
    static bool once = false;
    if (!once) { once = true; new Named('N'); }  // runs in this pass; leaked on purpose to the idler
  };
  gIdler.RunTasks();
  // B deletes itself: D slides into B's index and is skipped this pass.
  EXPECT_EQ(gRan.substr(0, 3), "ACB");
  EXPECT_EQ(gRan.find('D'), std::string::npos);
  EXPECT_NE(gRan.find('N'), std::string::npos);
  gRan.clear();
  gIdler.RunTasks();
  EXPECT_NE(gRan.find('D'), std::string::npos);
}

}  // namespace
