// The main of every test program. Run by hand, outside CTest, a program
// still finds the source tree: VXO_SOURCE_ROOT, when unset, names the tree
// it was built from, for its own reads and for the checks it starts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/VXOTestSupport.h"

int main(int argc, char** argv) {
  setenv("VXO_SOURCE_ROOT", vxo::test::SourceRoot().c_str(), 0);
  // The folder of the tests' files is there before the first test, also in
  // a fresh tree, for tests that name it without asking for it.
  vxo::test::TestTempRoot();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
