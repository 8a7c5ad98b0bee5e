/*
 * Builds in-memory DSP object files: the stub objects of a built-in plug-in set, and small objects
 * that exercise relocation handling. BuiltInDSPObjects yields one spec per file, and
 * BuildDSPObject turns a spec into sections, symbols and relocations, with the identifying markers
 * at the start of the implementation and instance data. Operands that depend on placement stay
 * zero in the stubs' words and are described by relocations instead. RelocationTestObjects
 * bypasses the specs and assembles its objects by hand. The functions share no mutable state and
 * write nothing to disk; they return values for the caller to serialise.
 */
#include "tools/vxoobjgen/VXODSPObjects.h"

#include <cstdio>
#include <cstring>

#include "tools/vxoobjgen/VXODSPObjectMarker.h"

namespace vxoobjgen {
namespace {

// SHARC instruction patterns of the stubs (48 bits).
constexpr uint64_t kNOP = 0x000000000000;
constexpr uint64_t kRTS = 0x0A3E00000000;
// The operand bits of the jump and load patterns are zero. BuildDSPObject emits the patterns
// unchanged and adds a relocation for each, so the address or offset is filled in once the
// section's place is known.
constexpr uint64_t kJump = 0x063E00000000;     // | 24-bit address
constexpr uint64_t kJumpPC = 0x073E00000000;   // | 24-bit offset; IF NE
constexpr uint64_t kLoadI0 = 0x0F1000000000;   // I0 = | 32-bit value
constexpr uint64_t kLoadI4 = 0x0F1400000000;   // I4 = | 32-bit value

// Packs the first character into the top byte, so "mstM" becomes 0x6D73744D. The array type admits
// only literals of exactly four characters; the uint8_t casts keep a negative char from spreading
// its sign into the higher bytes.
constexpr uint32_t FourCC(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Copies the bit pattern rather than converting the value, so 1.0f gives 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The plain entries a family stub has; sizes vary per family below.
DSPObjectSpec Stub(const std::string& stem, uint32_t signature, uint32_t channels, uint32_t cycles = 0,
                   uint32_t meters = 8) {
  // Zero cycles means "derive from the channel count": one channel gives 28, two give 40, and a
  // type without channels gives 16. The initialiser is positional, so it must follow the field
  // order of DSPObjectSpec.
  return DSPObjectSpec{stem + ".vxoobj", signature, channels, kProcessor21065,
                       cycles ? cycles : 16 + 12 * channels, meters, 8, 0, 0, false};
}

// The format must consume exactly one int. Results longer than 63 characters are cut off, which
// would silently change a file name.
std::string Format(const char* format, int a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

std::string Format(const char* format, const char* s, int a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, s, a);
  return buffer;
}

// Appends one decimal digit to a three-character prefix: "scp" and 1 give "scp1", 0x73637031. n
// must be 0 to 9, because 10 would produce the character after '9'; the 10k and 15k delays
// therefore spell out their codes.
uint32_t Numbered(const char (&prefix)[4], int n) {
  return uint32_t(uint8_t(prefix[0])) << 24 | uint32_t(uint8_t(prefix[1])) << 16 | uint32_t(uint8_t(prefix[2])) << 8 |
         uint32_t('0' + n);
}

}  // namespace

// Lists the specs in a fixed order, one per object file. Names and signatures end up in the
// implementation marker, so changing either changes how a host identifies the upload.
std::vector<DSPObjectSpec> BuiltInDSPObjects() {
  std::vector<DSPObjectSpec> all;
  auto add = [&](DSPObjectSpec spec) { all.push_back(spec); };
  // Replaces the stub's default count of instance data words. The count covers state only;
  // BuildDSPObject puts the instance marker words in front of it.
  auto withDM = [](DSPObjectSpec spec, uint32_t words) {
    spec.instanceDM = words;
    return spec;
  };
  // A nonzero count here is what makes BuildDSPObject create "inst_ext" and the relocation that
  // stores its address in the instance marker.
  auto withExt = [](DSPObjectSpec spec, uint32_t words) {
    spec.instanceExt = words;
    return spec;
  };

  // The two trailing numbers replace the computed cycle count and the default of 8 meter words;
  // entries that omit them get the derived values.
  add(Stub("VXOStripMono065", FourCC("mstM"), 1, 180, 6));
  add(Stub("VXOStripStereo065", FourCC("mstS"), 2, 320, 7));
  add(Stub("VXOMSDecode", FourCC("mMSd"), 2));
  add(Stub("VXOLimitMono065", FourCC("mlmM"), 1, 60, 3));
  add(Stub("VXOLimitStereo065", FourCC("mlmS"), 2, 100, 4));
  add(Stub("VXOEqMono065", FourCC("eq6M"), 1, 70, 2));
  add(Stub("VXOEqStereo065", FourCC("eq6S"), 2, 130, 3));
  add(Stub("VXOEq_12Mono065", FourCC("eqcM"), 1, 130, 2));
  add(Stub("VXOEq_12Stereo065", FourCC("eqcS"), 2, 250, 3));
  add(Stub("VXOSummer", FourCC("mSum"), 1));
  add(Stub("VXODifference", FourCC("mDif"), 1));
  add(Stub("VXOSumDif", FourCC("mSDf"), 2));
  add(Stub("VXOMult", FourCC("mMlt"), 1));
  add(Stub("VXODelayMono065", FourCC("DlyM"), 1));
  add(Stub("VXODelayStereo065", FourCC("DlyS"), 2));
  // Delay lines: the memory a line lives in is the file's business, and
  // the hosts place it from these sizes.
  add(withExt(Stub("VXOShortDelayMono065", FourCC("sDlM"), 1), 1024));
  add(withExt(Stub("VXOShortDelayStereo065", FourCC("sDlS"), 2), 2048));
  add(withExt(Stub("VXOMedDelayMono065", FourCC("mDlM"), 1), 24000));
  add(withExt(Stub("VXOMedDelayStereo065", FourCC("mDlS"), 2), 48000));
  add(withExt(Stub("VXOLongDelayMono065", FourCC("lDlM"), 1), 96000));
  add(withExt(Stub("VXOLongDelayStereo065", FourCC("lDlS"), 2), 192000));
  add(withDM(Stub("VXOShortDelayIntMono065", FourCC("sDiM"), 1), 1024));
  add(withDM(Stub("VXOShortDelayIntStereo065", FourCC("sDiS"), 2), 2048));
  // A line of N samples holds N + 1: the host sends the delay plus one.
  const int kSizes[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 15};
  for (int k : kSizes)
    add(withDM(Stub(Format("VXOIntDelay%dk", k), k < 10 ? Numbered("id0", k) : FourCC(k == 10 ? "id10" : "id15"), 1),
               uint32_t(k) * 1024 + 1));
  for (int k : kSizes)
    add(withExt(Stub(Format("VXODelay%dk", k), k < 10 ? Numbered("ed0", k) : FourCC(k == 10 ? "ed10" : "ed15"), 1),
                uint32_t(k) * 1024 + 1));
  add(withDM(Stub("VXOShortMultiDelayMono065", FourCC("sMDM"), 1), 1024));
  add(withExt(Stub("VXOMedMultiDelayMono065", FourCC("mMDM"), 1), 24000));
  add(withExt(Stub("VXOLongMultiDelayMono065", FourCC("lMDM"), 1), 96000));
  for (int n = 3; n <= 6; ++n) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "VXO%dx%dMatrix", n, n);
    // Adding n to both low bytes turns "sm00" into "sm33" for n = 3, without a carry for these
    // single digits. Cycles grow with the number of crosspoints: 72 for 3x3 and 288 for 6x6.
    add(Stub(stem, uint32_t(FourCC("sm00") + uint32_t(n) * 0x0101), uint32_t(n), uint32_t(8 * n * n)));
  }
  add(Stub("VXOHardClip", FourCC("hcpM"), 1));
  for (int n = 1; n <= 3; ++n) add(Stub(Format("VXOType%dSoftClip", n), Numbered("scp", n), 1));
  for (int n = 1; n <= 3; ++n) add(Stub(Format("VXOType%dSoftDistortion", n), Numbered("sdt", n), 1));
  add(Stub("VXOSlew", FourCC("slwM"), 1));
  add(Stub("VXOInSlew", FourCC("islM"), 1));
  add(Stub("VXONL", FourCC("nl04"), 1));
  add(Stub("VXOSymNL", FourCC("snl4"), 1));
  // n serves as name suffix, signature digit and channel count, so the derived cycles run from 28
  // for one channel to 112 for eight.
  for (int n = 1; n <= 8; ++n) add(Stub(Format("VXOAB%s%d", "Linear", n), Numbered("abi", n), uint32_t(n)));
  for (int n = 1; n <= 8; ++n) add(Stub(Format("VXOAB%s%d", "LPF", n), Numbered("abf", n), uint32_t(n)));
  add(Stub("VXOAllPassSimpleMono065", FourCC("aPs1"), 1));
  add(withDM(Stub("VXOAllPassMono065", FourCC("aPd1"), 1), 1024));
  add(Stub("VXOQuadOsc", FourCC("qudO"), 2));
  add(Stub("VXONCOQuadOsc", FourCC("ncoQ"), 2));
  add(Stub("VXONCOQuadOscGlide", FourCC("ncQG"), 2));
  add(Stub("VXOTPFDither", FourCC("tpf0"), 1));
  add(Stub("VXOTPFHiPassDither", FourCC("tpf1"), 1));
  add(Stub("VXONoise", FourCC("nois"), 1));
  add(Stub("VXOScaleOffset", FourCC("scof"), 1));
  add(Stub("VXOStateFilterControl", FourCC("svf0"), 1));
  add(Stub("VXOStateFilter", FourCC("csvf"), 1));
  add(withDM(Stub("VXOModDelayMono", FourCC("moDM"), 1), 4096));
  add(withDM(Stub("VXOModDelayStereo", FourCC("moDS"), 2), 8192));
  add(withDM(Stub("VXOSPSMono", FourCC("mSPS"), 1), 4096));
  for (int n = 1; n <= 8; ++n) add(Stub(Format("VXOVolume%s%d", "Linear", n), Numbered("VLi", n), uint32_t(n)));
  for (int n = 1; n <= 8; ++n) add(Stub(Format("VXOVolume%s%d", "LPF", n), Numbered("VLf", n), uint32_t(n)));
  add(Stub("BrisaEqMono065", FourCC("bq6M"), 1, 70, 2));
  // The DSP mixer reads output levels from meter word 0 and input levels
  // from word 8, and is the one family with an object for the 7k card. Its
  // meter block holds 8 output and 48 input levels, so that a full read
  // stays inside it.
  DSPObjectSpec mixer = Stub("VXOMixer", FourCC("mMix"), 8, 200, 56);
  mixer.blockEntries = true;
  add(mixer);
  // add took its own copy, so changing mixer now leaves the first entry alone. The second keeps
  // the signature, sizes and block entries and differs only in file name and processor.
  mixer.fileName = "VXOMixer36x.vxoobj";
  mixer.processor = kProcessor2136x;
  add(mixer);
  // The reverbs that run on the card hold their lines in its external
  // memory (0x3F5B words when empty): per channel the pre-delay line of
  // 2048 samples and the room's lines beside it.
  add(withExt(Stub("Cavernix_adv", FourCC("frVb"), 2, 900), 12288));
  add(withExt(Stub("Cavernix_mono", FourCC("frVM"), 1, 600), 6144));
  add(withExt(Stub("Cavernix065_adv", FourCC("fVbL"), 2, 900), 32768));
  add(withExt(Stub("Cavernix065_mono", FourCC("fVML"), 1, 600), 32768));
  add(Stub("EnvelopeDetector", FourCC("EnvD"), 1));
  add(Stub("TransientController", FourCC("TrnC"), 1));
  add(Stub("TransientControllerStereo", FourCC("TrCS"), 2));
  // The signature is held as a reference to a five-element array because FourCC needs the length
  // in the type; a plain pointer would not bind to its parameter.
  const struct {
    const char* stem;
    const char (&signature)[5];
  } kMath[] = {{"Abs", "mabs"}, {"Max", "mmax"}, {"Min", "mmin"}, {"Select", "msel"}, {"Map", "mmap"},
               {"Const", "cnst"}, {"Div", "mdiv"}, {"Sqrt", "msrt"}, {"RSqrt", "rsrt"}};
  for (const auto& m : kMath) add(Stub(m.stem, FourCC(m.signature), 1));
  // With zero channels the marker's channel word is 0 and the derived cycle count is the bare 16.
  add(Stub("ADSR", FourCC("adsr"), 0));
  add(Stub("ADSRExp", FourCC("eadr"), 0));
  add(Stub("BandSplit", FourCC("bspt"), 1));
  add(Stub("BandSplitStereo", FourCC("bsps"), 2));
  return all;
}

// Lays out sections first, then their words, then symbols and relocations that refer to them by
// index. Sections have address 0, so symbol values and relocation positions are plain word
// offsets. The code words must stay in the order the kCode constants describe, since symbols and
// relocations use those constants rather than measured positions.
Object BuildDSPObject(const DSPObjectSpec& spec) {
  Object o;
  enum { kCode, kData, kProgramData, kInstDM, kInstPM, kInstExt };
  // Returns an index, not a reference, because a later push_back may move the sections in memory.
  auto section = [&](const char* name, uint32_t flags) {
    o.sections.push_back(Section{name, kSHTProgBits, flags, 0, {}, 0});
    return int(o.sections.size() - 1);
  };
  int code = section("seg_pmco", kFlags48Bit);
  int data = section("seg_dmda", kFlags40Bit);
  int pmda = section("seg_pmda", kFlags48Bit);
  // Present even when the spec asks for no instance state, since the instance marker lives here.
  int instDM = section("inst_dm", kFlags40Bit);
  // The optional sections get -1 when absent, and the later steps test for that. Without
  // "inst_pm", "inst_ext" moves up one index, so use the returned values rather than fixed
  // numbers.
  int instPM = spec.instancePM ? section("inst_pm", kFlags48Bit) : -1;
  int instExt = spec.instanceExt ? section("inst_ext", kFlags40Bit) : -1;

  auto symbol = [&](const char* name, int in, uint32_t value, uint32_t size, uint8_t bind, uint8_t type) {
    o.symbols.push_back(Symbol{name, in, value, size, bind, type, 0});
    return int(o.symbols.size() - 1);
  };
  auto reloc = [&](int in, uint32_t word, int sym, uint32_t type) {
    o.relocations.push_back(Relocation{in, word, sym, type, 0});
  };

  // Code. The shared tail "common" follows the entries.
  std::vector<uint8_t>& c = o.sections[size_t(code)].data;
  Put48(c, kLoadI0);  // InitializeImplementation
  Put48(c, kRTS);
  Put48(c, kRTS);     // DestroyImplementation
  Put48(c, kLoadI4);  // InitializeInstance: I4 = pm_table
  Put48(c, kRTS);
  Put48(c, kRTS);     // DestroyInstance
  Put48(c, kJump);    // CommandHandler
  Put48(c, kLoadI0);  // Process
  Put48(c, kNOP);
  Put48(c, kJumpPC);
  Put48(c, kRTS);
  if (spec.blockEntries) {
    Put48(c, kRTS);   // Process16
    Put48(c, kRTS);   // Process256
  }
  // Measured instead of fixed because the block entries shift it: each word is 6 bytes, so
  // "common" starts at word 11 without them and at word 13 with them.
  uint32_t common = uint32_t(c.size() / 6);
  Put48(c, kNOP);
  Put48(c, kRTS);

  // Implementation data: marker, the two counts, coefficients.
  std::vector<uint8_t>& d = o.sections[size_t(data)].data;
  // Name words not listed here start as zero, which the OR below relies on and which provides the
  // padding.
  uint32_t marker[kMarkerWords] = {kImplementationMarkerMagic, kMarkerVersion, spec.processor, spec.signature,
                                   spec.channels};
  // Drops the extension, then packs at most 31 characters so the last byte stays a terminator.
  // "VXOSummer" starts with 0x56584F53, the characters "VXOS", in word 5.
  std::string stem = spec.fileName.substr(0, spec.fileName.rfind('.'));
  for (size_t i = 0; i < stem.size() && i < 4 * kMarkerNameWords - 1; ++i)
    marker[kMarkerWordName + i / 4] |= uint32_t(uint8_t(stem[i])) << (24 - 8 * (i % 4));
  for (uint32_t w : marker) Put40(d, w);
  while (d.size() / 5 < kWordInstanceCycleCount) Put40(d, 0);
  // The marker fills words 0 to 12 and zeros fill 13 to 15, so these land on words 16 and 17 and
  // the coefficients on 18 to 21. Hosts read them by position, so the order matters.
  Put40(d, spec.cycles);
  Put40(d, spec.meterWords);
  const float kCoefficients[kCoefficientWords] = {1.0f, 0.5f, 0.25f, 0.0f};
  for (float f : kCoefficients) Put40(d, FloatBits(f));

  std::vector<uint8_t>& p = o.sections[size_t(pmda)].data;
  // The 32-bit float occupies the upper bits of the 48-bit word and the low 16 bits stay zero:
  // 1.0f becomes 0x3F8000000000.
  Put48(p, uint64_t(FloatBits(1.0f)) << 16);
  Put48(p, uint64_t(FloatBits(-1.0f)) << 16);

  // Instance data: marker, then state.
  std::vector<uint8_t>& id = o.sections[size_t(instDM)].data;
  Put40(id, kInstanceMarkerMagic);
  Put40(id, spec.signature);
  Put40(id, 0);  // MeterBlock
  // Stays 0 when there is no external section, because the relocation for this word is then left
  // out; hosts can read 0 as "none".
  Put40(id, 0);  // inst_ext
  for (uint32_t i = 0; i < spec.instanceDM; ++i) Put40(id, 0);
  if (instPM >= 0)
    for (uint32_t i = 0; i < spec.instancePM; ++i) Put48(o.sections[size_t(instPM)].data, 0);
  // External words are 40 bits wide, hence five bytes each.
  if (instExt >= 0) o.sections[size_t(instExt)].data.assign(size_t(spec.instanceExt) * 5, 0);

  // Symbols, locals first.
  int commonSym = symbol("common", code, common, 2, kBindLocal, kTypeFunction);
  int loopSym = symbol("process_loop", code, kCodeProcessLoop, 0, kBindLocal, kTypeNone);
  symbol("Process", code, kCodeProcess, kCodeProcessBlocks - kCodeProcess, kBindGlobal, kTypeFunction);
  symbol("InitializeImplementation", code, kCodeInitializeImplementation, 2, kBindGlobal, kTypeFunction);
  symbol("DestroyImplementation", code, kCodeDestroyImplementation, 1, kBindGlobal, kTypeFunction);
  symbol("InitializeInstance", code, kCodeInitializeInstance, 2, kBindGlobal, kTypeFunction);
  symbol("DestroyInstance", code, kCodeDestroyInstance, 1, kBindGlobal, kTypeFunction);
  symbol("CommandHandler", code, kCodeCommandHandler, 1, kBindGlobal, kTypeFunction);
  if (spec.blockEntries) {
    symbol("Process16", code, kCodeProcessBlocks, 1, kBindGlobal, kTypeFunction);
    symbol("Process256", code, kCodeProcessBlocks + 1, 1, kBindGlobal, kTypeFunction);
  }
  symbol(kImplementationMarkerSymbol, data, kMarkerWordMagic, kMarkerWords, kBindGlobal, kTypeObject);
  symbol("instance_cyclecount", data, kWordInstanceCycleCount, 1, kBindGlobal, kTypeObject);
  symbol("numMeterAddresses", data, kWordNumMeterAddresses, 1, kBindGlobal, kTypeObject);
  int coefficients = symbol("coefficients", data, kWordCoefficients, kCoefficientWords, kBindGlobal, kTypeObject);
  int pmTable = symbol("pm_table", pmda, 0, 2, kBindGlobal, kTypeObject);
  symbol(kInstanceMarkerSymbol, instDM, kInstanceWordMagic, kInstanceMarkerWords, kBindGlobal, kTypeObject);
  if (spec.instanceDM)
    symbol("instance_state", instDM, kInstanceMarkerWords, spec.instanceDM, kBindGlobal, kTypeObject);
  if (instPM >= 0) symbol("instance_program", instPM, 0, spec.instancePM, kBindGlobal, kTypeObject);
  int external = instExt >= 0 ? symbol("instance_external", instExt, 0, spec.instanceExt, kBindGlobal, kTypeObject) : -1;
  // Undefined on purpose: the meter block's address is not part of this object and has to be
  // supplied when the instance is loaded.
  int meter = symbol("MeterBlock", kUndefined, 0, 0, kBindGlobal, kTypeNone);

  reloc(code, kCodeInitializeImplementation, coefficients, kR32Bit);
  reloc(code, kCodeInitializeInstance, pmTable, kR32Bit);
  reloc(code, kCodeCommandHandler, commonSym, kR24Bit);
  reloc(code, kCodeProcess, coefficients, kR32Bit);
  // Branch and target lie in the same section, so their distance does not change with the load
  // address. The jump to "common" is absolute and does.
  reloc(code, kCodeProcessBranch, loopSym, kR24BitPCRelative);
  reloc(instDM, kInstanceWordMeterBlock, meter, kR32Bit);
  if (external >= 0) reloc(instDM, kInstanceWordExternal, external, kR32Bit);
  return o;
}

// Each object isolates one relocation behaviour. The kTestSymbol constants index the symbol list
// in base, so its order must match them.
std::vector<NamedObject> RelocationTestObjects() {
  // Every section is filled with ones, so bits a relocation leaves alone remain recognisable and a
  // word that should be skipped can be checked. Unlike the stubs, code and data have set
  // addresses, and symbol values include them.
  auto base = [](uint32_t target) {
    Object o;
    Section code{"seg_pmco", kSHTProgBits, kFlags48Bit, kTestCodeAddress, std::vector<uint8_t>(kTestWords * 6, 0xFF), 0};
    Section data{"seg_dmda", kSHTProgBits, kFlags40Bit, kTestDataAddress, std::vector<uint8_t>(kTestWords * 5, 0xFF), 0};
    Section misc{"seg_misc", kSHTProgBits, 0x3, 0, std::vector<uint8_t>(kTestMiscBytes, 0xFF), 0};
    o.sections = {code, data, misc};
    o.symbols = {
        Symbol{"target", kAbsolute, target, 0, kBindGlobal, kTypeNone, 0},
        Symbol{"code_label", 0, kTestCodeAddress + kTestCodeLabelWord, 1, kBindGlobal, kTypeFunction, 0},
        Symbol{"data_label", 1, kTestDataAddress + kTestDataLabelWord, kTestDataLabelSize, kBindGlobal, kTypeObject, 0},
        Symbol{".__operator", kUndefined, 0, 0, kBindGlobal, kTypeNone, 0},
        Symbol{"MeterBlock", kUndefined, 0, 0, kBindGlobal, kTypeNone, 0},
    };
    return o;
  };
  // Gives the address, not the offset, of a word. Any section other than 0 counts as data, so the
  // byte section's relocation is written with a plain 0 instead.
  auto at = [](int section, uint32_t word) { return (section == 0 ? kTestCodeAddress : kTestDataAddress) + word; };
  std::vector<NamedObject> all;

  // One relocation of a kind into code word 2 and data word 2, and one into
  // the byte section, which is not patched.
  auto simple = [&](const char* name, uint32_t type, uint32_t target) {
    Object o = base(target);
    o.relocations = {{0, at(0, 2), kTestSymbolTarget, type, 0},
                     {1, at(1, 2), kTestSymbolTarget, type, 0},
                     {2, 0, kTestSymbolTarget, type, 0}};
    all.push_back({name, o});
  };
  simple("reloc-24bit.vxoobj", kR24Bit, 0x123456);
  simple("reloc-32bit.vxoobj", kR32Bit, 0x89ABCDEF);
  simple("reloc-variable.vxoobj", kRVariable, 0x89ABCDEF);
  simple("reloc-6bit.vxoobj", kR6Bit, 0x0B);
  // Pc-relative: from word 4 to the target.
  for (auto [name, type] : {std::pair{"reloc-24bit-pcrel.vxoobj", kR24BitPCRelative},
                            std::pair{"reloc-6bit-pcrel.vxoobj", kR6BitPCRelative}}) {
    // The target is absolute, so the stored distance depends on the address of the patched word:
    // target minus the address of word 4 in each section.
    Object o = base(0x100);
    o.relocations = {{0, at(0, 4), kTestSymbolTarget, type, 0}, {1, at(1, 4), kTestSymbolTarget, type, 0}};
    all.push_back({name, o});
  }
  {
    // Data word 0 = code_label - data_label; data word 1 = ~((size + 5) * 3);
    // 254 and 255 change nothing.
    Object o = base(0);
    // Entries run in table order as a stack calculation, and the 32-bit entry stores the result.
    // The minuend is pushed first, so reordering the two pushes flips the sign. For a data_label
    // size of 4, the second expression gives (4 + 5) * 3 = 27, whose complement is 0xFFFFFFE4.
    o.relocations = {
        {1, at(1, 0), kTestSymbolCode, kRPushSymbol, 0},
        {1, at(1, 0), kTestSymbolData, kRPushSymbol, 0},
        {1, at(1, 0), kTestSymbolOperator, kRSubtract, 0},
        {1, at(1, 0), kTestSymbolOperator, kR32Bit, 0},
        {1, at(1, 1), kTestSymbolData, kRPushSize, 0},
        {1, at(1, 1), kTestSymbolOperator, kRPushAddend, 5},
        {1, at(1, 1), kTestSymbolOperator, kRAdd, 0},
        {1, at(1, 1), kTestSymbolOperator, kRPushAddend, 3},
        {1, at(1, 1), kTestSymbolOperator, kRMultiply, 0},
        {1, at(1, 1), kTestSymbolOperator, kRComplement, 0},
        {1, at(1, 1), kTestSymbolOperator, kR32Bit, 0},
        {1, at(1, 2), kTestSymbolTarget, kRIgnored, 0},
        {1, at(1, 2), kTestSymbolTarget, kRIgnored + 1, 0},
    };
    all.push_back({"reloc-expression.vxoobj", o});
  }
  {
    // Without addends the types are used as they stand: 2 is 24-bit
    // absolute (code word 3), 11 is not a type (code word 2, untouched).
    Object o = base(0x654321);
    // Switches the object to relocations without addends, where type numbers have a different
    // meaning. That is why the 24-bit constant used in the other cases has no effect here.
    o.addends = false;
    o.relocations = {{0, at(0, 2), kTestSymbolTarget, kR24Bit, 0}, {0, at(0, 3), kTestSymbolTarget, 2, 0}};
    all.push_back({"reloc-rel-table.vxoobj", o});
  }
  {
    Object o = base(0x123456);
    // Target and patched words match the plain 24-bit case, so the two results can be compared.
    // The all-ones fill reads the same in either byte order.
    o.bigEndian = true;
    o.relocations = {{0, at(0, 2), kTestSymbolTarget, kR24Bit, 0}, {1, at(1, 2), kTestSymbolTarget, kR24Bit, 0}};
    all.push_back({"reloc-bigendian.vxoobj", o});
  }
  return all;
}

}  // namespace vxoobjgen
