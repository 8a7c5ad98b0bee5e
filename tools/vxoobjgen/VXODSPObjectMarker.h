// The marker our DSP object files carry so that an emulated box can tell
// which plug-in implementation and instance an upload holds. It travels in
// the uploaded words themselves: the implementation marker is word 0 on of
// "seg_dmda" (the data-memory words of an implementation package), the
// instance marker word 0 on of "inst_dm" (the data-memory words of an
// instance package). Constants only; any thread.
#pragma once

#include <cstdint>

namespace vxoobjgen {

// Data symbols that label the two markers.
constexpr const char* kImplementationMarkerSymbol = "__vxo_implementation_marker";
constexpr const char* kInstanceMarkerSymbol = "__vxo_instance_marker";

constexpr uint32_t kImplementationMarkerMagic = 0x56584F6D;  // 'VXOm'
constexpr uint32_t kInstanceMarkerMagic = 0x56584F69;        // 'VXOi'
constexpr uint32_t kMarkerVersion = 1;

// Processors, numbered as the hosts' runtime architectures.
constexpr uint32_t kProcessor21065 = 1;  // the box's main-board DSP
constexpr uint32_t kProcessor2136x = 9;  // the 7k card's DSPs

// Implementation marker, words of "seg_dmda".
enum : uint32_t {
  kMarkerWordMagic = 0,      // kImplementationMarkerMagic
  kMarkerWordVersion = 1,    // kMarkerVersion
  kMarkerWordProcessor = 2,  // kProcessor21065 or kProcessor2136x
  kMarkerWordSignature = 3,  // four-character code of the first plug-in type that loads the file
  kMarkerWordChannels = 4,   // channel count of that type (0 when it has none)
  kMarkerWordName = 5,       // the file's name without ".vxoobj", 4 characters a word, most
                             // significant first, zero-padded
  kMarkerNameWords = 8,      // so at most 31 characters and a terminator
  kMarkerWords = kMarkerWordName + kMarkerNameWords,
};

// Further words of "seg_dmda" the hosts read with QuerySymbolData.
enum : uint32_t {
  kWordInstanceCycleCount = 16,  // "instance_cyclecount"
  kWordNumMeterAddresses = 17,   // "numMeterAddresses"
  kWordCoefficients = 18,        // "coefficients", kCoefficientWords of family data
  kCoefficientWords = 4,
};

// Instance marker, words of "inst_dm" (each instance package carries its own).
enum : uint32_t {
  kInstanceWordMagic = 0,       // kInstanceMarkerMagic
  kInstanceWordSignature = 1,   // as kMarkerWordSignature
  kInstanceWordMeterBlock = 2,  // the instance's meter block address ("MeterBlock", relocated)
  kInstanceWordExternal = 3,    // DSP address of the instance's "inst_ext" words, 0 without
  kInstanceMarkerWords = 4,
};

}  // namespace vxoobjgen
