#include "sim/box/BoxConfig.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sim/box/BoxMemoryFile.h"

namespace vxo::sim {
namespace {

BoxSpec Spec(uint8_t model, uint32_t serial, uint32_t firmware = kCurrentFirmware, uint32_t card = 0,
             Guid guid = 0) {
  return BoxSpec{model, serial, firmware, card, guid};
}

TEST(BoxConfigTest, GoodListsGiveTheirBoxes) {
  struct Case {
    const char* text;
    std::vector<BoxSpec> boxes;
  };
  const Case cases[] = {
      {"TRV-8", {Spec(8, 1)}},
      {"TRV-8:1234", {Spec(8, 1234)}},
      {"4774:7:fw=1.4.21,TRV2:66", {Spec(0, 7, FirmwareWord(1, 4, 21)), Spec(2, 66)}},
      {" trv-8 : 2 , DKT560 ", {Spec(8, 2), Spec(4, 1)}},
      {"Kestrel 613:5:card=2", {Spec(5, 5, kCurrentFirmware, 2)}},
      {"4774+Kerno:card=1:fw=13.0.30", {Spec(1, 1, FirmwareWord(13, 0, 30), 1)}},
      {"0x30:5", {Spec(0x30, 5)}},
      {"0X1e:9:guid=0x0000ABCD00000009", {Spec(0x1E, 9, kCurrentFirmware, 0, 0xABCD00000009ull)}},
      {"Unknown:16777215:fw=1023.1023.4095", {Spec(9, 0xFFFFFF, FirmwareWord(1023, 1023, 4095))}},
      {"", {}},
      {"   ", {}},
      {"TRV-8:1:mem=/tmp/box 1.mem", {BoxSpec{8, 1, kCurrentFirmware, 0, 0, "/tmp/box 1.mem"}}},
      {"TRV-8:1:opt=0x14200:extclock=48000", {BoxSpec{8, 1, kCurrentFirmware, 0, 0, {}, 0x14200, 48000}}},
      {"TRV-8:sine=1/1000", {BoxSpec{8, 1, kCurrentFirmware, 0, 0, {}, 0, 0, 1, 1000.0f, 0.5f}}},
      {"TRV-8:sine=32/0.5/0", {BoxSpec{8, 1, kCurrentFirmware, 0, 0, {}, 0, 0, 32, 0.5f, 1.0f}}},
      {"TRV-8:rate=48000", {[] {
         BoxSpec s;
         s.rateCode = 1;
         return s;
       }()}},
      {"TRV-8:rate=192000", {[] {
         BoxSpec s;
         s.rateCode = 5;
         return s;
       }()}},
  };
  for (const Case& c : cases) {
    std::vector<BoxSpec> specs;
    std::string error;
    EXPECT_TRUE(ParseBoxList(c.text, &specs, &error)) << c.text << ": " << error;
    EXPECT_EQ(specs, c.boxes) << c.text;
  }
}

TEST(BoxConfigTest, BadListsNameTheBadEntry) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"TRV9", "entry 1 \"TRV9\": unknown model \"TRV9\""},
      {"TRV-8,TRV-2", "entry 2 \"TRV-2\": unknown model \"TRV-2\""},
      {"0x100", "bad model byte \"0x100\""},
      {"0xZZ", "bad model byte"},
      {"TRV-8:abc", "bad serial \"abc\""},
      {"TRV-8:16777216", "bad serial"},
      {"TRV-8:-1", "bad serial"},
      {"TRV-8:1:2", "\"2\" is not KEY=VALUE"},
      {"TRV-8:fw=5.0", "bad firmware \"5.0\""},
      {"TRV-8:fw=5.0.4096", "bad firmware"},
      {"TRV-8:fw=1024.0.0", "bad firmware"},
      {"TRV-8:card=3", "bad card type \"3\""},
      {"TRV-8:colour=red", "unknown key \"colour\""},
      {"TRV-8:card=1:card=2", "key \"card\" given twice"},
      {"TRV-8:guid=0", "bad GUID"},
      {"TRV-8:guid=12", "bad GUID"},
      {"TRV-8,,4774", "entry 2 \"\": empty entry"},
      {"TRV-8,", "entry 2 \"\": empty entry"},
      {"TRV-8:3,4774,TRV-8:3", "entry 3 \"TRV-8:3\": same GUID"},
      {"TRV-8:mem=", "empty memory file path"},
      {"TRV-8:opt=0x10", "bad option bits \"0x10\""},
      {"TRV-8:opt=14000", "bad option bits"},
      {"TRV-8:extclock=fast", "bad external clock \"fast\""},
      {"TRV-8:extclock=400000", "bad external clock"},
      {"TRV-8:rate=47999", "bad rate \"47999\""},
      {"TRV-8:rate=fast", "bad rate"},
      {"TRV-8:sine=0/1000", "bad test signal \"0/1000\""},
      {"TRV-8:sine=33/1000", "bad test signal"},
      {"TRV-8:sine=1/loud", "bad test signal"},
      {"TRV-8:sine=1/1000/6", "bad test signal"},
      {"TRV-8:sine=1/1000/-6/2", "bad test signal"},
      {"TRV-8:1:mem=/tmp/a,TRV-8:2:mem=/tmp/a", "entry 2 \"TRV-8:2:mem=/tmp/a\": same memory file"},
  };
  for (const Case& c : cases) {
    std::vector<BoxSpec> specs{BoxSpec()};
    std::string error;
    EXPECT_FALSE(ParseBoxList(c.text, &specs, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    EXPECT_EQ(error.rfind("VXO_SIM_BOXES", 0), 0u) << error;
    EXPECT_TRUE(specs.empty()) << c.text;
  }
  std::string many = "TRV-8:1";
  for (int i = 2; i <= 63; ++i) many += ",TRV-8:" + std::to_string(i);
  std::vector<BoxSpec> specs;
  std::string error;
  EXPECT_FALSE(ParseBoxList(many, &specs, &error));
  EXPECT_NE(error.find("at most 62"), std::string::npos) << error;
}

TEST(BoxConfigTest, ModelBytesGiveTheTypesAndUniqueIDsOfTheProbe) {
  struct Case {
    uint8_t model;
    uint32_t serial;
    uint32_t firmware;
    uint32_t type;
    uint32_t uniqueID;
  };
  const Case cases[] = {
      {8, 1234, kCurrentFirmware, 8, 0x080004D2},
      {0x1E, 7, kCurrentFirmware, 5, 0x05000007},
      {0x0C, 7, kCurrentFirmware, 6, 0x06000007},
      {0x30, 5, kCurrentFirmware, 8, 0x30000005},  // raw byte kept
      {0x14, 3, kCurrentFirmware, 8, 0x14000003},
      {0x10, 12000, kCurrentFirmware, 8, 0x10002EE0},           // newer firmware keeps 0x10
      {0x10, 12000, FirmwareWord(5, 0, 24), 8, 0x08002EE0},     // not above 5.0.24
      {0x11, 9999, kCurrentFirmware, 8, 0x0800270F},            // below the serial range
      {9, 1, kCurrentFirmware, 6, 0x06000001},                  // only bytes below 9 are types
      {2, 0x1000042, kCurrentFirmware, 2, 0x02000042},          // 24 bits of serial
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxTypeForModelByte(c.model), c.type) << int(c.model);
    EXPECT_EQ(UniqueIDFor(c.model, c.serial, c.firmware), c.uniqueID) << int(c.model);
  }
  // Through the configuration: a box behaves as its derived type.
  std::vector<BoxSpec> specs;
  std::string error;
  ASSERT_TRUE(ParseBoxList("0x1E:1,0x0C:2,0x30:3", &specs, &error)) << error;
  EXPECT_EQ(Box(specs[0]).BoxType(), 5u);
  EXPECT_EQ(Box(specs[1]).BoxType(), 6u);
  Box pxa(specs[2]);
  EXPECT_EQ(pxa.BoxType(), 8u);
  EXPECT_EQ(pxa.UniqueID(), 0x30000003u);
}

TEST(BoxConfigTest, TheMachineFollowsTheEnvironment) {
  unsetenv("VXO_SIM_BOXES");
  unsetenv("VXO_SIM_TRACE");
  SimMachine machine = BuildSimMachineFromEnvironment();
  EXPECT_TRUE(machine.error.empty());
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0]->Spec(), Spec(8, 1));
  EXPECT_EQ(machine.bus->Nodes(), (std::vector<Guid>{0x0AC4A20800000001ull}));

  setenv("VXO_SIM_BOXES", "", 1);
  machine = BuildSimMachineFromEnvironment();
  EXPECT_TRUE(machine.error.empty());
  EXPECT_TRUE(machine.boxes.empty());
  EXPECT_TRUE(machine.bus->Nodes().empty());

  setenv("VXO_SIM_BOXES", "TRV-8:1,4774:2", 1);
  machine = BuildSimMachineFromEnvironment();
  ASSERT_EQ(machine.boxes.size(), 2u);
  EXPECT_EQ(machine.bus->Nodes().size(), 2u);
  EXPECT_EQ(machine.boxes[1]->UniqueID(), 0x00000002u);

  // The test signal key: input 2 plays 1 kHz at -12 dBFS, input 1 keeps the box's own.
  setenv("VXO_SIM_BOXES", "TRV-8:1:sine=2/1000/-12", 1);
  machine = BuildSimMachineFromEnvironment();
  ASSERT_EQ(machine.boxes.size(), 1u);
  auto tone = [&](uint32_t quad) {
    const uint32_t word = machine.boxes[0]->Quad(quad);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
  };
  EXPECT_EQ(tone(0xC802), 1000.0f);
  EXPECT_NEAR(tone(0xC803), 0.2512f, 1e-4f);
  EXPECT_EQ(tone(0xC800), 100.0f);

  setenv("VXO_SIM_BOXES", "TRV-8:1,Bogus", 1);
  setenv("VXO_SIM_TRACE", "/nonexistent-dir/trace.txt", 1);
  machine = BuildSimMachineFromEnvironment();
  EXPECT_TRUE(machine.boxes.empty());  // no guessing: no boxes at all
  ASSERT_TRUE(machine.bus);
  EXPECT_NE(machine.error.find("VXO_SIM_TRACE"), std::string::npos) << machine.error;
  EXPECT_NE(machine.error.find("unknown model \"Bogus\""), std::string::npos) << machine.error;
  unsetenv("VXO_SIM_BOXES");
  unsetenv("VXO_SIM_TRACE");
}

std::string TempPath(const char* name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/" + name + "." +
         std::to_string(getpid());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteQuads(Box& box, uint32_t quad, const std::vector<uint32_t>& words) {
  ASSERT_EQ(box.HandleWrite(BusAddress{0, quad * 4}, words.data(), uint32_t(words.size()), true), kBusSuccess);
}

// A box with mem=PATH keeps its state ring and information block in the
// file once a snapshot is complete; the next box on that file (the next
// console run) starts with them; a bad file leaves the box fresh and says so.
TEST(BoxConfigTest, TheMemoryFileKeepsTheSnapshotAcrossRuns) {
  const std::string path = TempPath("vxo-box-mem");
  unlink(path.c_str());
  const std::string list = "TRV-8:1:mem=" + path;
  {
    SimMachine first = BuildSimMachine(list.c_str(), nullptr);
    ASSERT_EQ(first.boxes.size(), 1u);
    EXPECT_TRUE(first.error.empty()) << first.error;  // no file yet: the first run
    Box& box = *first.boxes[0];
    WriteQuads(box, 0x50000, {12, 0xDEADBEEF, 0x01020304});
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0);  // the ring alone is not a finished snapshot
    WriteQuads(box, 0xD024, {0x736E6170, 0x50000, 3, 0x1234, 0x5});
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(box.MemoryFileError().empty()) << box.MemoryFileError();
  }
  const std::string kept = ReadAll(path);
  {
    SimMachine second = BuildSimMachine(list.c_str(), nullptr);
    ASSERT_EQ(second.boxes.size(), 1u);
    EXPECT_TRUE(second.error.empty()) << second.error;
    const Box& box = *second.boxes[0];
    const uint32_t expected[] = {0x736E6170, 0x50000, 3, 0x1234, 0x5};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(box.Quad(0xD024 + i), expected[i]) << i;
    EXPECT_EQ(box.Quad(0x50000), 12u);
    EXPECT_EQ(box.Quad(0x50001), 0xDEADBEEFu);
    EXPECT_EQ(box.Quad(0x50002), 0x01020304u);
    EXPECT_EQ(box.Quad(0xD000), kCurrentFirmware);  // identity still comes from the list
  }
  // Every prefix, a wrong signature, a count that does not fit, a quad
  // outside what a box keeps: fresh memory and a message.
  std::vector<std::string> bad;
  for (size_t n = 0; n < kept.size(); n += 4) bad.push_back(kept.substr(0, n));
  std::string flipped = kept;
  flipped[0] ^= 1;
  bad.push_back(flipped);
  std::string count = kept;
  count[8] = char(0xFF);
  bad.push_back(count);
  std::string outside = kept;
  outside[12 + 2] = 0x01;  // the first pair's quad moves to 0x1D024
  bad.push_back(outside);
  for (const std::string& bytes : bad) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    SimMachine machine = BuildSimMachine(list.c_str(), nullptr);
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_NE(machine.error.find("box memory file"), std::string::npos) << bytes.size();
    EXPECT_EQ(machine.boxes[0]->Quad(0xD024), 0u) << bytes.size();
    EXPECT_EQ(machine.boxes[0]->Quad(0x50001), 0u) << bytes.size();
  }
  unlink(path.c_str());
}

}  // namespace
}  // namespace vxo::sim

namespace vxo::sim {
namespace {

// What stands at mem=PATH and is no box memory file (a FIFO, a device, a
// folder, a 2 GiB sparse file) is refused at once, not waited on or read
// whole, and the box starts fresh; no save replaces what is no regular file.
TEST(BoxConfigTest, AMemoryPathThatIsNoRegularFileIsRefusedNotWaitedOn) {
  const std::string fifo = TempPath("vxo-box-mem-fifo");
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = TempPath("vxo-box-mem-folder");
  rmdir(folder.c_str());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string sparse = TempPath("vxo-box-mem-sparse");
  { std::ofstream(sparse, std::ios::trunc) << "VXMB"; }
  ASSERT_EQ(truncate(sparse.c_str(), off_t(2) << 30), 0);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {fifo, "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {folder, "is not a regular file"},
      {sparse, "bad size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SimMachine machine = BuildSimMachine(("TRV-8:1:mem=" + c.path).c_str(), nullptr);
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_NE(machine.error.find(c.message), std::string::npos) << machine.error;
    EXPECT_EQ(machine.boxes[0]->Quad(0xD024), 0u);
  }
  // A finished snapshot on the FIFO's box: the FIFO stays, nothing is made beside it.
  SimMachine machine = BuildSimMachine(("TRV-8:1:mem=" + fifo).c_str(), nullptr);
  WriteQuads(*machine.boxes[0], 0xD024, {0x736E6170, 0x50000, 3, 0x1234, 0x5});
  EXPECT_NE(machine.boxes[0]->MemoryFileError().find("not saved"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  unlink(fifo.c_str());
  rmdir(folder.c_str());
  unlink(sparse.c_str());
}

// A link planted where a temporary file might be made is never followed:
// its target keeps its bytes, the link stays a link, and the memory file
// itself becomes a regular file of its own.
TEST(BoxConfigTest, TheSaveNeverFollowsALinkPlantedBesideTheFile) {
  const std::string path = TempPath("vxo-box-mem-linked");
  const std::string target = TempPath("vxo-box-mem-victim");
  unlink(path.c_str());
  { std::ofstream(target, std::ios::trunc) << "precious"; }
  const std::string link = path + ".tmp";
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  SimMachine machine = BuildSimMachine(("TRV-8:1:mem=" + path).c_str(), nullptr);
  WriteQuads(*machine.boxes[0], 0xD024, {0x736E6170, 0x50000, 3, 0x1234, 0x5});
  EXPECT_TRUE(machine.boxes[0]->MemoryFileError().empty()) << machine.boxes[0]->MemoryFileError();
  EXPECT_EQ(ReadAll(target), "precious");
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  SimMachine next = BuildSimMachine(("TRV-8:1:mem=" + path).c_str(), nullptr);
  EXPECT_TRUE(next.error.empty()) << next.error;
  EXPECT_EQ(next.boxes[0]->Quad(0xD024), 0x736E6170u);
  unlink(link.c_str());
  unlink(target.c_str());
  unlink(path.c_str());
}

}  // namespace
}  // namespace vxo::sim

namespace vxo::sim {
namespace {

// Quads and frames as the console sends them, over the simulated bus.
class CardOnTheBus {
 public:
  explicit CardOnTheBus(const SimMachine& machine) : fMachine(machine) {}
  void Write(uint32_t quad, const std::vector<uint32_t>& words) { Send(BusAddress{0, quad * 4}, words); }
  void Send(BusAddress at, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
      for (int k = 0; k < 4; ++k) bytes[4 * i + size_t(k)] = uint8_t(words[i] >> (24 - 8 * k));
    ASSERT_EQ(fMachine.bus->WriteBlock(fMachine.boxes[0]->NodeGuid(), at, bytes.data(), uint32_t(bytes.size())),
              kBusSuccess);
  }
  // One card command: its words in the block the box publishes, then the trigger.
  void Command(std::vector<uint32_t> words) {
    words.insert(words.begin(), uint32_t(words.size()));
    Write(fMachine.boxes[0]->Quad(quad::kCardCommandAddress), words);
    Send(BusAddress{kCSRHigh, kCSRFCPCommand}, {kFCPVendorHeader, k7kCommandTrigger});
  }
  void Snapshot() { Write(quad::kStateInfo, {0x736E6170, 0x50000, 1, 0x1234, 0x5}); }

 private:
  const SimMachine& fMachine;
};

std::vector<uint32_t> KeptWords(const BoxDSP& dsp) {
  std::vector<uint32_t> words;
  dsp.AppendKept(&words);
  return words;
}

// A box with a 7k card and mem=PATH keeps what the card took (code, an
// instance, its parameter packets, the run calls) as a box that stays powered
// does: the next box on the file starts with the same card, also with what
// came after the last snapshot (saved when the box goes). A broken card
// part leaves the whole box fresh; a file of the first version (quads
// only) still loads, with an empty card.
TEST(BoxConfigTest, TheMemoryFileKeepsWhatTheCardHolds) {
  const std::string path = TempPath("vxo-box-mem-card");
  unlink(path.c_str());
  const std::string list = "TRV-8:1:card=1:mem=" + path;
  std::vector<uint32_t> card;
  {
    SimMachine first = BuildSimMachine(list.c_str(), nullptr);
    ASSERT_EQ(first.boxes.size(), 1u);
    CardOnTheBus bus(first);
    // An instance at 0x9000 (marker, signature, meter block) and two
    // instructions at 0x8000; parameter words; the run calls.
    bus.Command({1, 2, 0, 0x9000, 3, 0x56584F69, 0x44657374, 0xB82BB, 1, 0x8000, 2, 0, 0x12340000, 0x0A000000,
                 0x56780000, 0x0A040000});
    bus.Command({3, 0xA000, 0x9000, 0x9001, 2, 7});
    bus.Command({2, 0xA000, 0x80000000, 0x06BE0400, 0x80000000, 0x06BE0000, 0x80000000, 0x06BE0000});
    bus.Snapshot();
    const std::string atSnapshot = ReadAll(path);
    // A crosspoint moved after the snapshot: kept too, once the box goes.
    bus.Command({3, 0xA000, 0x9000, 0x9003, 1});
    EXPECT_EQ(ReadAll(path), atSnapshot);
    const BoxDSP held = first.boxes[0]->CardDSP();
    ASSERT_EQ(held.Instances().count(0x9000), 1u);
    EXPECT_EQ(held.DataWord(0x9003), 1u);
    ASSERT_NE(held.RunCalls(), nullptr);
    EXPECT_EQ(held.RunCalls()->run, 0x8000u);
    card = KeptWords(held);
  }
  {
    SimMachine second = BuildSimMachine(list.c_str(), nullptr);
    ASSERT_EQ(second.boxes.size(), 1u);
    EXPECT_TRUE(second.error.empty()) << second.error;
    const BoxDSP held = second.boxes[0]->CardDSP();
    EXPECT_EQ(KeptWords(held), card);
    ASSERT_EQ(held.Instances().count(0x9000), 1u);
    EXPECT_EQ(held.Instances().at(0x9000).signature, 0x44657374u);
    EXPECT_EQ(held.MeterBlockOf(0x9000), 0xB82BBu);
    EXPECT_EQ(held.DataWord(0x9001), 2u);
    EXPECT_EQ(held.DataWord(0x9003), 1u);
    EXPECT_EQ(held.ProgramWord(0x8000), 0x0A0000001234ull);
    ASSERT_NE(held.RunCalls(), nullptr);
    EXPECT_EQ(held.RunCalls()->run256, 0x8000u);
    EXPECT_EQ(held.StrayRunCalls(), 0u);
    // Each instance's parameters, as it took them.
    ASSERT_EQ(held.PacketsOf(0x9000).size(), 2u);
    EXPECT_EQ(held.PacketsOf(0x9000)[1].parameter, 0x9003u);
    EXPECT_TRUE(held.RunCallHistory().empty());  // a record of the first run's commands
    EXPECT_EQ(second.boxes[0]->Quad(quad::kStateInfo), 0x736E6170u);
  }
  const std::string kept = ReadAll(path);
  // Every prefix, a word more, a wide instruction: the box and its card fresh.
  std::vector<std::string> bad;
  for (size_t n = 0; n < kept.size(); n += 4) bad.push_back(kept.substr(0, n));
  bad.push_back(kept + std::string(4, '\0'));
  std::string wide = kept;
  const size_t instruction = wide.find(std::string("\x00\x80\x00\x00\x34\x12\x00\x00", 8));
  ASSERT_NE(instruction, std::string::npos);
  wide[instruction + 8 + 2] = 1;  // the instruction's high word passes 16 bits
  bad.push_back(wide);
  for (const std::string& bytes : bad) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    SimMachine machine = BuildSimMachine(list.c_str(), nullptr);
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_NE(machine.error.find("box memory file"), std::string::npos) << bytes.size();
    EXPECT_EQ(machine.boxes[0]->Quad(quad::kStateInfo), 0u) << bytes.size();
    EXPECT_TRUE(machine.boxes[0]->CardDSP().Instances().empty()) << bytes.size();
  }
  // The first version: the quads, no DSPs.
  const uint32_t v1[] = {0x564D4D42, 1, 1, quad::kStateInfo, 0x736E6170};
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(v1), sizeof v1);
  {
    SimMachine machine = BuildSimMachine(list.c_str(), nullptr);
    EXPECT_TRUE(machine.error.empty()) << machine.error;
    EXPECT_EQ(machine.boxes[0]->Quad(quad::kStateInfo), 0x736E6170u);
    EXPECT_TRUE(machine.boxes[0]->CardDSP().Instances().empty());
  }
  unlink(path.c_str());
}

// What the box's own two DSPs and the card hold comes back whole from a
// save, each in its place.
TEST(BoxConfigTest, TheMemoryFileKeepsEachDSPInItsPlace) {
  const std::string path = TempPath("vxo-box-mem-dsps");
  BoxDSP dsps[3] = {BoxDSP(false), BoxDSP(false), BoxDSP(true)};
  for (uint32_t d = 0; d < 3; ++d) {
    const uint32_t address = 0x9000 + 0x100 * d;
    const uint32_t packet[] = {1, 2, 0, address, 3, 0x56584F69, 0x100 + d, 0, 1, 0x8000 + d, 1, 0, 0xABCD0000, d};
    ASSERT_TRUE(dsps[d].TakePacket(packet, 14));
    const uint32_t record[] = {d + 1, address};
    dsps[d].Instantiate(record, 2);
    const uint32_t words[] = {4, 5};
    dsps[d].TakeParameter(0, d + 1, words, 2);
  }
  BoxMemory memory;
  ASSERT_EQ(SaveBoxMemoryFile(path, memory, {&dsps[0], &dsps[1], &dsps[2]}), "");
  BoxDSP back[3] = {BoxDSP(false), BoxDSP(false), BoxDSP(true)};
  BoxMemory memoryBack;
  ASSERT_EQ(LoadBoxMemoryFile(path, &memoryBack, {&back[0], &back[1], &back[2]}), "");
  for (uint32_t d = 0; d < 3; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(KeptWords(back[d]), KeptWords(dsps[d]));
    ASSERT_EQ(back[d].Instances().size(), 1u);
    EXPECT_EQ(back[d].Instances().begin()->second.signature, 0x100 + d);
    EXPECT_TRUE(back[d].Instances().begin()->second.instantiated);
    // The instance number still finds its instance.
    const uint32_t words[] = {6};
    back[d].TakeParameter(0, d + 1, words, 1);
    ASSERT_EQ(back[d].PacketsOf(0x9000 + 0x100 * d).size(), 2u);
    EXPECT_EQ(back[d].PacketsOf(0x9000 + 0x100 * d)[0].words, (std::vector<uint32_t>{4, 5}));
  }
  EXPECT_EQ(back[2].ProgramWord(0x8002), 0x0000'0002'ABCDull);  // the card takes the high half
  EXPECT_TRUE(back[0].HasProgramWord(0x8000));  // an instruction of zeros is still code
  unlink(path.c_str());
}

}  // namespace
}  // namespace vxo::sim
