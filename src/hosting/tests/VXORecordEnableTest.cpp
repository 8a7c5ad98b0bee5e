// The record-enable state of a graph's static outputs: the base keeps it
// per output, a graph without a host has no track to keep it for, and an
// output that loses its source loses it too. The graph of a box's host
// telling the Record Panel runs on the card host (model tests).
#include <gtest/gtest.h>

#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXORecordPanelTracks.h"

namespace {

TEST(VXOGraphRecordEnable, TheBaseKeepsEachOutputsStateInsideItsOutputs) {
  VXOPlugInGraphBase graph(2, 4, 8);
  for (int32_t out : {-1, 0, 1, 3, 4, 1000}) EXPECT_FALSE(graph.QueryRecordEnable(out));
  graph.SetRecordEnable(1, true);
  graph.SetRecordEnable(3, true);
  graph.SetRecordEnable(4, true);   // no such output
  graph.SetRecordEnable(-1, true);  // nor this
  const bool expected[] = {false, true, false, true};
  for (int32_t out = 0; out < 4; out++) EXPECT_EQ(graph.QueryRecordEnable(out), expected[out]) << out;
  EXPECT_FALSE(graph.QueryRecordEnable(4));
  graph.SetRecordEnable(1, false);
  EXPECT_FALSE(graph.QueryRecordEnable(1));

  // Connected, then disconnected: the output is no recording return any more.
  graph.Connect(VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 0),
                VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, 3));
  graph.SetRecordEnable(3, true);
  graph.Disconnect(3);
  EXPECT_FALSE(graph.QueryRecordEnable(3));
}

TEST(VXOGraphRecordEnable, AGraphWithoutAHostSetsNoTrack) {
  VXOResetRecordPanelTracks();
  VXOPlugInGraph graph(2, 4, 8, nullptr);
  graph.SetRecordEnable(2, true);
  EXPECT_FALSE(graph.QueryRecordEnable(2));
  EXPECT_EQ(VXOQueryRecordPanelTrackCalls(), 0);
}

}  // namespace
