// The legacy units on emulated boxes: the system model as the console
// runs it, the routing matrix and the hardware-mixer section on a widget
// bench, owned by the test as the routing pane and the legacy I/O pane
// own them, and what reached the box read from the bus trace.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXMatrixWidgetDWH.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOMixerSection.h"
#include "framework/KDXBitVector.h"
#include "model/KDXPortPathTuple.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace legacytest {

using Tuples = std::vector<UInt32>;

// The code-17 frames of the trace from frame `from` on, as their tuples.
inline std::vector<Tuples> MixerFrames(const std::string& trace, size_t from = 0) {
  std::vector<Tuples> out;
  const auto lines = FrameLines(trace);
  for (size_t i = from; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string op, uid, address, words, header, code, count;
    in >> op >> uid >> address >> words >> header >> code >> count;
    if (code != "00000011") continue;
    Tuples t;
    std::string w;
    while (in >> w) t.push_back(UInt32(std::stoul(w, nullptr, 16)));
    out.push_back(t);
  }
  return out;
}

// The wide coding of a linear gain.
inline UInt32 Wide(double g) {
  const UInt32 q = UInt32(SInt32(g * 16777216.0)) >> 4;
  return q != 0 ? q + 1 : 0;
}

class LegacyUnitsTest : public modeltest::SystemModelTest,
                        public KDXMatrixWidgetOwner,
                        public KDXVXOMixerSectionOwner {
 protected:
  static constexpr SInt32 kMatrixTop = 10, kMatrixLeft = 10;
  static constexpr SInt32 kGridLeft = kMatrixLeft + 8 + 100;
  static constexpr SInt32 kGridTop = kMatrixTop + 100;

  // The boxes arrive; the matrix and the section are built on the first.
  void Build(const char* boxes) {
    trace = TempPath("legacy-units-trace.txt");
    Arrive(boxes, trace.c_str());
    ASSERT_GE(model->GetNumberOfUnits(), 1u);
    bench = std::make_unique<vxo::test::WidgetBench>(1000, 1000);
    matrix = new KDXMatrixWidgetDWH(KDXRect(kMatrixTop, kMatrixLeft, kGridLeft + 384, kGridTop + 384), "Routing Matrix",
                                    bench.get());
    hbar = static_cast<KDXScrollBarWidget*>(KDXScrollbarCreator(
        KDXRect(kGridTop + 386, kGridLeft, kGridLeft + 384, kGridTop + 402), "Horizontal Scrollbar", bench.get(),
        nullptr));
    matrix->SetOwner(this);
    matrix->Init();
    matrix->SetVScrollbar(nullptr);
    matrix->SetHScrollbar(hbar);

    section = std::make_unique<KDXVXOMixerSection>(this);
    const SInt32 top = 520;
    section->fMixTabs = static_cast<KDXRoundedAlphaTabbedBevel*>(
        KDXTabbedBevelCreator(KDXRect(top, 10, 990, top + 22), "", bench.get(), static_cast<void*>(gMixTabNames)));
    for (long k = 0; k < KDXVXOMixerSection::kVisibleSlots; ++k) {
      const SInt32 x = 10 + 50 * SInt32(k);
      section->fMixPans[k] = static_cast<KDXKnobWidget*>(
          KDXKnobCreator(KDXRect(top + 26, x + 6, x + 42, top + 60), "", bench.get(), &gVxoPan));
      section->fMixFaders[k] = static_cast<KDXMeteredFaderWidget*>(
          KDXFaderCreator(KDXRect(top + 62, x, x + 48, top + 262), "MixLvl", bench.get(), &gVxoFader));
      section->fMixMutes[k] = static_cast<KDXGlossyTrackedButton*>(
          KDXGlossyButtonCreator(KDXRect(top + 266, x + 2, x + 22, top + 282), "M", bench.get(), &gWht));
      section->fMixSolos[k] = static_cast<KDXGlossyTrackedButton*>(
          KDXGlossyButtonCreator(KDXRect(top + 266, x + 24, x + 46, top + 282), "S", bench.get(), const_cast<RGBColor*>(&gRed)));
    }
    section->fMixMasterFader = static_cast<KDXMeteredFaderWidget*>(
        KDXFaderCreator(KDXRect(top + 62, 910, 960, top + 262), "Mstr", bench.get(), &gVxoStereoMasterFader));
    section->fMixMasterMute = static_cast<KDXGlossyTrackedButton*>(
        KDXGlossyButtonCreator(KDXRect(top + 266, 912, 958, top + 282), "Mute", bench.get(), &gWht));
    section->fMixerScrollBar = static_cast<KDXScrollBarWidget*>(
        KDXScrollbarCreator(KDXRect(top + 290, 10, 900, top + 306), "Horizontal Scrollbar", bench.get(), nullptr));
    section->BindWidgets();
    matrix->RefreshMixerTabs();
    bench->DrawAll();
  }

  void TearDown() override {
    section.reset();
    bench.reset();
    SystemModelTest::TearDown();
  }

  KDXVXOBackingData* Unit() { return model->GetUnit(0); }
  KDXVXOBackingDataState& State() { return Unit()->QueryState(); }
  size_t FrameCount() { return FrameLines(trace).size(); }
  // Every output (mix bus) on its own, not in stereo pairs.
  void UnlinkBusses() {
    for (auto& t : State().mixBusTuples) t->fLink = 0;
    matrix->RefreshMixerTabs();
  }
  // Shows mix bus b: its tab becomes current and the section lays it out.
  void ShowBus(long b, int storePrevious = 1) {
    KDXRoundedAlphaTabbedBevel* tabs = section->fMixTabs;
    for (long t = 0; t < tabs->QueryNumberOfTabs(); ++t)
      if (tabs->QueryTabMap(t) == b) tabs->SelectTab(t);
    section->UpdateMixerPane(storePrevious);
  }
  // A point inside the grid cell of a visible row and column.
  KDXPoint Cell(long row, long column) const {
    return KDXPoint(kGridLeft + SInt32(column) * 24 + 12, kGridTop + SInt32(row) * 24 + 12);
  }

  // ---- the owners' side
  KDXVXOBackingData* QueryCurrentBoxConfig() override { return Unit(); }
  SInt32 QueryCurrentBoxID() override { return Unit()->QueryCurrentBoxID(); }
  KDXVXOMixerSection* QueryMixerSection() override { return section.get(); }
  void MixerTabsChanged() override { ++tabChanges; }
  KDXMatrixWidgetDWH* QueryMatrix() override { return matrix; }
  void UpdateControlSurfaceMixFader(long box, long mix, long position, double gain) override {
    echoes.push_back("fader " + std::to_string(box) + " " + std::to_string(mix) + " " + std::to_string(position) +
                     " " + std::to_string(gain));
  }

  std::string trace;
  std::unique_ptr<vxo::test::WidgetBench> bench;
  KDXMatrixWidgetDWH* matrix = nullptr;  // the bench's
  KDXScrollBarWidget* hbar = nullptr;    // the bench's
  std::unique_ptr<KDXVXOMixerSection> section;
  int tabChanges = 0;
  std::vector<std::string> echoes;
};

}  // namespace legacytest
