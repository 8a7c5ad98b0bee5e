// The two stored forms of a plug-in graph (the stream form of the per-box
// state records and macros, the object-archive form), the edit lock and
// the bypass state.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Marks the optional tail after the connection records: tag, version, bypass state, password, one
// word each. VXOPlugInGraphMacro::WriteEmptyTo writes the same tag and version as literals, so a
// change here has to be made there too.
constexpr UInt32 kExtensionTag = 'gExt';
constexpr SInt32 kExtensionVersion = 1;
// Manufacturer, signature, snapshot size and attribute length: the least a
// node entry takes; a connection record is four words.
constexpr long kMinNodeEntryBytes = 16;
constexpr long kConnectionRecordBytes = 16;

// A malformed stream: the reader stops where it is.
struct Malformed {};

// Reads the four-byte words that WriteAtomBig stores. The length is tested before the read, so a
// truncated stream ends in Malformed and b is never decoded half filled.
SInt32 ReadWord(QVStream& s) {
  UInt8 b[4];
  if (s.BytesLeft() < 4 || s.ReadData(b, 4) != 4) throw Malformed();
  return QVAtomCodec<SInt32>::Get(b);
}

// The count is relative to the current position and comes from the stream, so a negative one,
// which would move back over bytes already read, is refused like one past the end.
void Skip(QVStream& s, long count) {
  if (count < 0 || count > s.BytesLeft()) throw Malformed();
  s.Seek(count);
}

}  // namespace

// ---------------------------------------------------------------------------
// The edit lock

int32_t VXOPlugInGraphBase::ComputePasswordFromString(const char* password) {
  // Byte i is added at bit position 8 * (i % 4), so the fifth character lands on the first again,
  // and the sum wraps at 32 bits before it is doubled. "ab" gives 0x61 + 0x6200 = 0x6261, doubled
  // 0xC4C2. The UInt8 cast keeps characters above 127 from being sign-extended. Streams and
  // archives store this value, so other arithmetic would no longer match the passwords in them.
  uint32_t h = 0;
  if (password != nullptr)
    for (size_t i = 0; password[i] != '\0'; ++i) h += uint32_t(UInt8(password[i])) << (8 * (i % 4));
  return int32_t(h * 2u);
}

// Only the computed value is kept, never the text. A null password stores 0, the value a graph
// stream without an extension leaves as well.
void VXOPlugInGraphBase::SetPassword(const char* password) { mPassword = ComputePasswordFromString(password); }

// The result is also kept in mAllowOpenUI, so a failed attempt takes back the permission an
// earlier successful one gave.
bool VXOPlugInGraphBase::VerifyPassword(const char* password) {
  // Every bit is compared, whatever differs first.
  const uint32_t difference = uint32_t(ComputePasswordFromString(password)) ^ uint32_t(mPassword);
  volatile uint32_t folded = difference;
  mAllowOpenUI = folded == 0;
  return mAllowOpenUI;
}

// ---------------------------------------------------------------------------
// Bypass

void VXOPlugInGraphBase::SetIsBypassed(bool bypassed) {
  // The state is stored before the node is looked at, so it survives while there is no bypass
  // node; the macro's ClearGraph applies it again once it has built one.
  mBypassed = bypassed ? 1 : 0;
  // The bypass node belongs to the hosting graph, which may have deleted it, so the pointer is
  // tested before it is used.
  if (mBypassNode == nullptr || !VXOPlugInNode::IsValidObject(mBypassNode)) return;
  // Parameter 3 of the switch runs against the flag: 0.0 when bypassed, 1.0 when the graph's own
  // outputs are to pass.
  if (VXOPlugIn* ab = mBypassNode->QueryPlugin()) ab->SetParameter(3, bypassed ? 0.0 : 1.0);
}

// ---------------------------------------------------------------------------
// The stream form

VXOPlugInEnvironment* VXOPlugInGraphBase::QueryTypeEnvironment() {
  // The host's environment comes first; the archive environment stands in when there is no host or
  // the host has none, so that types can be looked up for a graph that runs nowhere.
  VXOPlugInProcessingHost* host = QueryPlugInProcessingHost();
  if (host != nullptr && host->QueryPluginEnvironment() != nullptr) return host->QueryPluginEnvironment();
  return VXOQueryArchivePlugInEnvironment();
}

void VXOPlugInGraphBase::WriteEmptyTo(QVStream& stream) {
  // A node count and a connection count of zero. ReadStream takes this as complete: with no
  // extension behind it the password is 0 and the bypass state stays as it was.
  stream.WriteAtomBig(SInt32(0));
  stream.WriteAtomBig(SInt32(0));
}

// Writes per node the two type words, the snapshot size, the snapshot, the attribute length and
// the attributes, then the connections. A node without plug-in or type still gets an entry, with
// zeros for the type, because the connection records refer to entries by position. The stream must
// be able to seek back, since attribute lengths are filled in afterwards.
void VXOPlugInGraphBase::WriteNodes(QVStream& s) {
  s.WriteAtomBig(SInt32(fNodes.size()));
  for (VXOPlugInNode* node : fNodes) {
    VXOPlugIn* plugin = node->QueryPlugin();
    VXOPlugInType* type = plugin != nullptr ? plugin->QueryPlugInType() : nullptr;
    s.WriteAtomBig(UInt32(type != nullptr ? type->QueryManufacturerSignature() : 0));
    s.WriteAtomBig(UInt32(type != nullptr ? type->QueryPlugInTypeSignature() : 0));
    VXOPlugInSnapshot* snapshot = plugin != nullptr ? plugin->QueryParameterSnapshot() : nullptr;
    SInt32 size = 0;
    // The size is held to the length of the block that Bytes() points into, so WriteData cannot
    // run past it; a negative size becomes 0 and writes no data.
    if (snapshot != nullptr) size = SInt32(std::clamp<long>(snapshot->QuerySize(), 0, long(snapshot->QueryBlockLength())));
    s.WriteAtomBig(size);
    if (size > 0) s.WriteData(snapshot->Bytes(), size);
    VXOPlugInSnapshot::Destroy(snapshot);
    // The attribute length is known only after the node has written itself, so a zero holds its
    // place and is overwritten. The length counts its own four bytes: 20 bytes of attributes are
    // stored as 24, which is why ReadStream subtracts 4.
    const long p = s.GetPosition();
    s.WriteAtomBig(SInt32(0));
    node->WriteTo(&s);
    const long e = s.GetPosition();
    s.SetPosition(p);
    s.WriteAtomBig(SInt32(e - p));
    // Back to the end, or the next entry would overwrite the attributes just written.
    s.SetPosition(e);
  }
  s.WriteAtomBig(SInt32(fConnections.size()));
  for (const NodeConnectionTuple& c : fConnections) {
    // An endpoint that is no real node is the graph's own input (-1, as source) or output (-2, as
    // destination). Real ones are written as node numbers, which the reader takes as entry
    // positions, so a node's number has to be its place in fNodes.
    auto index = [this](VXOPlugInNode* n, SInt32 pseudo) { return IsNodeEndpoint(n) ? SInt32(n->QueryNodeNumber()) : pseudo; };
    s.WriteAtomBig(index(c.src, -1));
    s.WriteAtomBig(SInt32(c.out));
    s.WriteAtomBig(index(c.dst, -2));
    s.WriteAtomBig(SInt32(c.in));
  }
}

bool VXOPlugInGraphBase::WriteTo(QVStream& stream) {
  Guard guard(fMutex);
  // An ubergraph's nodes are the mixer's, which makes and wires them itself.
  if (mIsBeingUsedAsUbergraph) {
    // The qualified call goes past the macro's override, which would write pass-through
    // connections in place of the two zero counts.
    VXOPlugInGraphBase::WriteEmptyTo(stream);
    return true;
  }
  WriteNodes(stream);
  // The order of these four words is what ReadStream expects after the last connection record.
  stream.WriteAtomBig(kExtensionTag);
  stream.WriteAtomBig(kExtensionVersion);
  stream.WriteAtomBig(SInt32(mBypassed));
  stream.WriteAtomBig(SInt32(mPassword));
  return true;
}

// Adds the stored nodes and connections to the graph without clearing it first. Entry positions in
// the stream need not equal the numbers CreateNode gives, so numbers maps one to the other. It
// throws Malformed as soon as the data makes no sense and leaves the cleanup of the flags to
// ReadFrom, which must hold the lock around it.
bool VXOPlugInGraphBase::ReadStream(QVStream& s) {
  const SInt32 n = ReadWord(s);
  mPassword = 0;
  mAllowOpenUI = false;
  // Bounds the count by what the remaining bytes could hold, before numbers is allocated from it:
  // with 160 bytes left, more than 10 nodes are refused. Dividing the bytes rather than
  // multiplying the count avoids an overflow.
  if (n < 0 || n > s.BytesLeft() / kMinNodeEntryBytes) throw Malformed();
  VXOPlugInEnvironment* environment = QueryTypeEnvironment();
  std::vector<SInt32> numbers(size_t(n), -1);  // -1: the entry's type was missing
  for (SInt32 k = 0; k < n; ++k) {
    const OSType manufacturer = OSType(ReadWord(s));
    const OSType signature = OSType(ReadWord(s));
    VXOPlugInType* type = environment != nullptr ? environment->FindPlugInType(manufacturer, signature) : nullptr;
    VXOPlugIn* plugin = type != nullptr ? type->CreateUninstantiatedPlugIn() : nullptr;
    const SInt32 size = ReadWord(s);
    // No node holds the plug-in yet, so it has to be deleted here before the throw.
    if (size < 0 || size > s.BytesLeft()) {
      if (plugin != nullptr) plugin->Delete();
      throw Malformed();
    }
    // Without the plug-in, the snapshot and attributes are stepped over to keep the reader aligned
    // with the next entry. numbers[k] stays -1, which later drops the connections of this entry,
    // and reading goes on with the error recorded.
    if (plugin == nullptr) {
      Skip(s, size);
      const SInt32 length = ReadWord(s);
      if (length < 4) throw Malformed();
      Skip(s, length - 4);
      mReinstantedProperlyFromStream = false;
      mReinstantiationError = kVXONoSuchPlugIn;
      continue;
    }
    std::vector<UInt8> bytes(static_cast<size_t>(size));
    if (size > 0 && s.ReadData(bytes.data(), size) != size) {
      plugin->Delete();
      throw Malformed();
    }
    // A block shorter than its header carries no values to apply.
    if (size >= SInt32(VXOPlugInSnapshot::kHeaderSize)) {
      VXOPlugInSnapshot* snapshot = VXOPlugInSnapshot::CreateFromBytes(bytes.data(), bytes.size());
      if (snapshot != nullptr) plugin->SetParametersFromSnapshot(snapshot);
      VXOPlugInSnapshot::Destroy(snapshot);
    }
    // A plug-in that fails to instantiate still gets its node, so the wiring around it is kept.
    // When several entries fail, mReinstantiationError holds the last error.
    const int32_t err = DoInstantiation(type, plugin);
    if (err != kVXONoError) {
      mReinstantedProperlyFromStream = false;
      mReinstantiationError = err;
    }
    VXOPlugInNode* node = CreateNode(plugin);
    if (node == nullptr) throw Malformed();
    numbers[size_t(k)] = node->QueryNodeNumber();
    const SInt32 length = ReadWord(s);
    if (length < 4 || length - 4 > s.BytesLeft()) throw Malformed();
    // The attribute block is read from its own bytes, so that it cannot
    // reach into what follows.
    std::vector<UInt8> block(static_cast<size_t>(length - 4));
    if (!block.empty() && s.ReadData(block.data(), long(block.size())) != long(block.size())) throw Malformed();
    QVMemoryStream attributes(block.data(), long(block.size()));
    // The outer stream is already past the block, so a failure in here costs this node its
    // attributes and nothing else; the following entries are still read from the right place.
    try {
      node->ReadFrom(&attributes);
    } catch (...) {
      dprintf_level(0, "VXOPlugInGraphBase[%p]: malformed attribute block of node %d ignored\n",
                    static_cast<void*>(this), int(k));
    }
  }

  const SInt32 c = ReadWord(s);
  if (c < 0 || c > s.BytesLeft() / kConnectionRecordBytes) throw Malformed();
  for (SInt32 k = 0; k < c; ++k) {
    // Declarators in one declaration are evaluated from left to right, so the four reads follow
    // the order in which WriteNodes wrote them.
    const SInt32 src = ReadWord(s), out = ReadWord(s), dst = ReadWord(s), in = ReadWord(s);
    // A negative index succeeds and leaves the node null, which means the graph's own input or
    // output. An index out of range, or of an entry without a node, fails and drops the
    // connection. With numbers {0, -1, 1}, index 2 resolves to node 1 and index 1 fails.
    auto resolve = [&](SInt32 index, VXOPlugInNode*& node) {
      if (index < 0) return true;
      if (index >= n || numbers[size_t(index)] < 0) return false;
      node = QueryNthNode(numbers[size_t(index)]);
      return node != nullptr;
    };
    VXOPlugInNode* from = nullptr;
    VXOPlugInNode* to = nullptr;
    if (!resolve(src, from) || !resolve(dst, to)) continue;
    // The null pointers choose the Connect overload: node to node, node to graph output, graph
    // input to node, or graph input straight to graph output. A channel at or beyond the node's
    // wired count drops the connection, since the plug-in found now may have fewer channels than
    // the one stored.
    if (from != nullptr && to != nullptr) {
      if (out < from->QueryNumWiredOutputs() && in < to->QueryNumWiredInputs()) Connect(from, out, to, in);
    } else if (from != nullptr) {
      if (out < from->QueryNumWiredOutputs()) Connect(from, out, in);
    } else if (to != nullptr) {
      if (in < to->QueryNumWiredInputs()) Connect(out, to, in);
    } else {
      Connect(out, in);
    }
  }

  // Older streams end here: no password, the bypass state as it was.
  const long mark = s.GetPosition();
  UInt8 tag[4];
  if (s.BytesLeft() < 4 || s.ReadData(tag, 4) != 4 || QVAtomCodec<UInt32>::Get(tag) != kExtensionTag) {
    // The four bytes were no extension tag, so they are given back for whoever reads the stream
    // after the graph.
    s.SetPosition(mark);
    return true;
  }
  const SInt32 version = ReadWord(s);
  const SInt32 bypassed = ReadWord(s);
  mBypassed = bypassed != 0 ? 1 : 0;
  // Beyond the flag itself, this hands the state to the switch plug-in when a bypass node exists.
  SetIsBypassed(bypassed != 0);
  // Version 0 has no password word; the 0 set at the start of the read then stands.
  if (version > 0) mPassword = ReadWord(s);
  return true;
}

// Returns false only when the read was broken off. Missing or failing plug-ins still give true, so
// a caller who needs to know about them has to look at mReinstantedProperlyFromStream and
// mReinstantiationError.
bool VXOPlugInGraphBase::ReadFrom(QVStream& stream) {
  Guard guard(fMutex);
  mReinstantedProperlyFromStream = true;
  mReinstantiationError = 0;
  // Holds back the reaction to each node and connection made during the read. Every exception is
  // caught below, so the flag is cleared on all paths, and one GraphChanged at the end covers the
  // whole read, including the part kept from a broken stream.
  fIgnoreGraphChanges = true;
  bool read = false;
  try {
    read = ReadStream(stream);
  } catch (...) {
    // Malformed (or a stream whose reads fail): what was read stays.
    dprintf_level(0, "VXOPlugInGraphBase[%p]: malformed graph stream\n", static_cast<void*>(this));
    mReinstantedProperlyFromStream = false;
    mReinstantiationError = kVXOInvalidGraph;
  }
  fIgnoreGraphChanges = false;
  GraphChanged();
  return read;
}

// ---------------------------------------------------------------------------
// The object-archive form

namespace {

// Longs through the archiver, whatever their width here.
void Long(QVArchiver* a, const char* key, int32_t& value) {
  // Where long has 64 bits, a stored value that does not fit loses its upper half on the way back:
  // 2^32 + 5 is read as 5. Callers therefore check ranges on the narrowed value.
  long v = value;
  a->Archive(key, v);
  value = int32_t(v);
}

// A table of words as an array: written at its length, read at the length
// stored (any count within the bytes left), at least minimum words.
void WordTable(QVArchiver* a, const char* key, std::vector<int32_t>& table, size_t minimum) {
  if (!a->QueryIsUnarchiving()) {
    std::vector<long> words(table.begin(), table.end());
    a->ArchiveArray(key, long(words.size()), words.data());
    return;
  }
  std::vector<long> words;
  a->ArchiveArray(key, words);
  table.assign(words.begin(), words.end());
  // Only grows the table. A longer one is kept whole, which the run table needs; callers that want
  // an exact length resize it themselves.
  if (table.size() < minimum) table.resize(minimum, 0);
}

// The nodes and source names made while one graph is read (graphs nest,
// so one record a graph being read): when the read fails they are taken
// apart again. Only objects made during the read can refer to each other,
// and the graphs made inside it are left whole, so nothing taken apart is
// reachable from anything that lives on.
struct ReadRecord {
  std::vector<VXOPlugInNode*> nodes;
  std::vector<VXOGraphSourceNameRef*> names;
};
// A stack, with the innermost graph being read at the back, and one for each thread, so reads on
// different threads do not mix up their objects.
thread_local std::vector<ReadRecord*> gReads;

// Outside a graph read the stack is empty and nothing is noted; the object is then its reader's to
// clean up.
void NoteRead(VXOPlugInNode* node) {
  if (!gReads.empty()) gReads.back()->nodes.push_back(node);
}
void NoteRead(VXOGraphSourceNameRef* name) {
  if (!gReads.empty()) gReads.back()->names.push_back(name);
}

// The two hex digits of a nibble pair, or -1.
int HexValue(char c) {
  // Takes a single character and gives 0 to 15, in either letter case: 'b' is 98 - 97 + 10 = 11.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// One sequence of calls serves both directions. The members are copied into locals, the locals go
// through the archiver, and only a read that passes every check copies them back, so a refused
// archive leaves the graph's members as they were. A new field needs all three steps.
void VXOPlugInGraphBase::ArchiveWith(QVArchiver* a, long) {
  Guard guard(fMutex);
  const bool reading = a->QueryIsUnarchiving();
  if (!reading && !mPendingConnectionSet.empty())
    dprintf_level(0, "VXOPlugInGraphBase[%p]: mPendingConnectionSet not empty during archiving [size: %d]\n",
                  static_cast<void*>(this), int(mPendingConnectionSet.size()));
  // The pseudo nodes are marker pointers, not objects to be stored, so they are made known to the
  // archiver by name before the connections that may contain them.
  a->ArchiveExternalReference("kVXOPlugInNodeInputPseudoNode", kVXOPlugInNodeInputPseudoNode);
  a->ArchiveExternalReference("kVXOPlugInNodeOutputPseudoNode", kVXOPlugInNodeOutputPseudoNode);

  int32_t zero = fAlwaysZeroSlot, bitBucket = fBitBucketSlot;
  int32_t I = fNumStaticInputSlots, D = fNumDynamicInputSlots, O = fNumStaticOutputSlots;
  Long(a, "fAlwaysZeroSlot", zero);
  Long(a, "fBitBucketSlot", bitBucket);
  Long(a, "fNumStaticInputSlots", I);
  Long(a, "fNumDynamicInputSlots", D);
  Long(a, "fNumStaticOutputSlots", O);
  // Every slot and output has an element of its own further on.
  if (reading && (I < 0 || D < 0 || O < 0 || long(I) + D > a->QueryStream()->BytesLeft() ||
                  O > a->QueryStream()->BytesLeft() || zero != I + D))
    throw QVArchiver::malformedArchive();

  std::vector<int32_t> inputTable = fStaticInputRouteTable, outputTable = fStaticOutputRouteTable, run = fRunTable;
  WordTable(a, "fStaticInputRouteTable", inputTable, size_t(2 * I + 1));
  WordTable(a, "fStaticOutputRouteTable", outputTable, size_t(2 * O + 1));
  // 129 words while the table fits them; a host that runs more writes them all.
  WordTable(a, "fRunTable", run, 129);
  if (reading) {
    // WordTable sets only a lower bound, so a longer stored table is cut here: with I = 2 the
    // input table ends up with exactly 5 words.
    inputTable.resize(size_t(2 * I + 1), 0);
    outputTable.resize(size_t(2 * O + 1), 0);
  }

  bool making = fMakingConnection, ignore = fIgnoreGraphChanges, initial = fInitialClearState;
  bool trv2 = mNeedsTRV2Offset, dkt560 = mNeedsDKT560Offset, pending = fPendingGraphChanges;
  bool uber = mIsBeingUsedAsUbergraph, allow = mAllowOpenUI, proper = mReinstantedProperlyFromStream;
  int32_t locked = fGraphLocked, block = fCurrentBlockSize, password = mPassword, error = mReinstantiationError;
  int32_t bypassed = mBypassed;
  double rate = fCurrentSampleRate;
  a->Archive("fMakingConnection", making);
  Long(a, "fGraphLocked", locked);
  a->Archive("fIgnoreGraphChanges", ignore);
  a->Archive("fInitialClearState", initial);
  Long(a, "fCurrentBlockSize", block);
  a->Archive("fCurrentSampleRate", rate);
  a->Archive("mNeedsTRV2Offset", trv2);
  a->Archive("mNeedsDKT560Offset", dkt560);
  a->Archive("fPendingGraphChanges", pending);
  a->Archive("mIsBeingUsedAsUbergraph", uber);
  Long(a, "mPassword", password);
  a->Archive("mAllowOpenUI", allow);
  a->Archive("mReinstantedProperlyFromStream", proper);
  Long(a, "mReinstantiationError", error);
  VXOPlugInGraphBase* hosting = mHostingGraph;
  a->ArchiveObject("mHostingGraph", hosting, true);
  Long(a, "mBypassed", bypassed);
  VXOPlugInNode* bypassNode = mBypassNode;
  a->ArchiveObject("mBypassNode", bypassNode, true);

  std::vector<UInt8> allocation = fSlotsAllocationVector, active = fStaticInputSlotsActive;
  std::vector<NodeSourceTuple> sources = mSubGraphSources, slotSource = fSlotSource;
  std::vector<NodeDestinationTuple> destinations = mSubGraphDestinations;
  std::vector<VXOPlugInNode*> nodes = fNodes, runOrder = fNodeRunOrder;
  std::vector<int32_t> route = fOutputRoute, latency = fOutputLatency;
  std::vector<VXOGraphSourceNameRef*> names;
  // Raw pointers are enough for the archiver. While writing, fOutputSourceNames keeps ownership;
  // while reading, the new names have no owner until the takeover at the end.
  for (auto& name : fOutputSourceNames) names.push_back(name.get());
  std::vector<NodeConnectionTuple> connections = fConnections;
  // A read that fails takes apart the nodes (of this graph or of none) and
  // names it made, and takes nothing over; the plug-ins stay with the slots
  // that made them.
  ReadRecord made;
  if (reading) gReads.push_back(&made);
  // The record is popped first, so the enclosing graph's record is on top again when the exception
  // travels on. ForgetPlugIn comes before the delete because the plug-in is not the node's to take
  // along, and nodes that belong to another graph are left alone.
  auto discard = [&]() {
    gReads.pop_back();
    for (VXOPlugInNode* node : made.nodes) {
      if (!VXOPlugInNode::IsValidObject(node) || (node->QueryGraph() != this && node->QueryGraph() != nullptr))
        continue;
      node->ForgetPlugIn();
      delete node;
    }
    for (VXOGraphSourceNameRef* name : made.names) delete name;
  };
  try {
  a->ArchiveVector("fSlotsAllocationVector", allocation);
  a->ArchiveVector("fStaticInputSlotsActive", active);
  a->ArchiveVector("mSubGraphSources", sources);
  a->ArchiveVector("mSubGraphDestinations", destinations);
  a->ArchiveVector("fNodes", nodes);
  a->ArchiveVector("fNodeRunOrder", runOrder);
  a->ArchiveVector("fSlotSource", slotSource);
  a->ArchiveVector("fOutputRoute", route);
  a->ArchiveVector("fOutputLatency", latency);
  a->ArchiveVector("fOutputSourceNames", names);
  a->ArchiveVector("fConnections", connections);
  // Writing pushed no record onto gReads, so it can leave here without popping one.
  if (!reading) return;

  // What the graph's operations index must match the counts; a node must be
  // this graph's, once, at its number. Nothing is taken over otherwise.
  const size_t slots = size_t(I + D);
  // The sub-graph tables may be empty, as a graph that is no macro has no use for them; otherwise
  // they need one element per static input or output.
  bool sound = allocation.size() == slots && slotSource.size() == slots && active.size() == size_t(I) &&
               route.size() == size_t(O) && latency.size() == size_t(O) && names.size() == size_t(O) &&
               (sources.empty() || sources.size() == size_t(I)) &&
               (destinations.empty() || destinations.size() == size_t(O)) && runOrder.size() <= nodes.size();
  // A node at its number is there once: at two places it would need two numbers.
  for (size_t k = 0; sound && k < nodes.size(); ++k) {
    VXOPlugInNode* node = nodes[k];
    sound = node != nullptr && VXOPlugInNode::IsValidObject(node) && node->QueryGraph() == this &&
            node->QueryNodeNumber() == int32_t(k);
  }
  // Each name gets an owning pointer of its own below, so one listed twice would be deleted twice.
  // Null entries may repeat.
  std::unordered_set<const VXOGraphSourceNameRef*> seen;
  for (size_t k = 0; sound && k < names.size(); ++k) sound = names[k] == nullptr || seen.insert(names[k]).second;
  if (!sound) throw QVArchiver::malformedArchive();
  } catch (...) {
    if (reading) discard();
    throw;
  }
  // From here on the nodes and names read belong to this graph and must no longer be discarded.
  gReads.pop_back();

  // Each old node leaves the list before it is deleted, so fNodes never holds a dangling pointer
  // while a destructor runs.
  while (!fNodes.empty()) {
    VXOPlugInNode* node = fNodes.back();
    fNodes.pop_back();
    delete node;
  }
  fAlwaysZeroSlot = zero;
  fBitBucketSlot = bitBucket;
  // The last of the I + D slots. With I = 2 and D = 6, zero was checked to be 8, the muted slot is
  // 7 and the allocation vector covers 0 to 7. Without any slots it is -1, which the test before
  // its use below allows for.
  fMutedSlot = zero - 1;
  fNumStaticInputSlots = I;
  fNumDynamicInputSlots = D;
  fNumStaticOutputSlots = O;
  fStaticInputRouteTable = inputTable;
  fStaticOutputRouteTable = outputTable;
  fRunTable = run;
  fMakingConnection = making;
  fGraphLocked = locked;
  fIgnoreGraphChanges = ignore;
  fInitialClearState = initial;
  fCurrentBlockSize = block;
  fCurrentSampleRate = rate;
  mNeedsTRV2Offset = trv2;
  mNeedsDKT560Offset = dkt560;
  fPendingGraphChanges = pending;
  mIsBeingUsedAsUbergraph = uber;
  mPassword = password;
  mAllowOpenUI = allow;
  mReinstantedProperlyFromStream = proper;
  mReinstantiationError = error;
  mHostingGraph = hosting;
  mBypassed = bypassed != 0 ? 1 : 0;
  mBypassNode = bypassNode;
  fSlotsAllocationVector = allocation;
  // Marked as taken whatever the archive says, so that the muted slot is not handed out as a free
  // one.
  if (fMutedSlot >= 0) fSlotsAllocationVector[size_t(fMutedSlot)] = 1;
  fFreeSlotHint = 0;
  fStaticInputSlotsActive = active;
  mSubGraphSources = sources;
  mSubGraphDestinations = destinations;
  fNodes = nodes;
  fNodeRunOrder = runOrder;
  fSlotSource = slotSource;
  // The slot sources were replaced as a whole, which counts as a change to them.
  fSlotSourceChanges++;
  fOutputRoute = route;
  fOutputLatency = latency;
  fOutputSourceNames.clear();
  for (VXOGraphSourceNameRef* name : names) fOutputSourceNames.emplace_back(name);
  fConnections = connections;
  // Counts kept for the old connections do not hold for the ones just taken over.
  ForgetConnectionCounts();
  fAlwaysZeroBuffer.clear();
  fBitBucketBuffer.clear();
}

// Returns a reference, so the pointer can be set as well as read through it. Each thread has its
// own, null until that thread begins to read a graph.
VXOPlugInGraph*& VXOPlugInGraph::LastGraphRead() {
  thread_local VXOPlugInGraph* sLast = nullptr;
  return sLast;
}

void VXOPlugInGraph::ArchiveWith(QVArchiver* a, long version) {
  // Set before any content is read, so it names the graph whose read began last, even if that read
  // then fails.
  if (a->QueryIsUnarchiving()) LastGraphRead() = this;
  VXOPlugInProcessingHost* host = fTargetHost;
  a->ArchiveObject("fTargetHost", host, true);
  // Taken over ahead of the base part, so unlike the base members it stays changed when the base
  // read throws.
  if (a->QueryIsUnarchiving()) fTargetHost = host;
  VXOPlugInGraphBase::ArchiveWith(a, version);
}

void VXOPlugInNode::ArchiveWith(QVArchiver* a, long version) {
  const bool reading = a->QueryIsUnarchiving();
  // Noted before anything can throw, so that a failed graph read also finds a node that was only
  // half read.
  if (reading) NoteRead(this);
  VXOPlugInGraphBase* graph = fGraph;
  VXOPlugInNode* underlying = mUnderlyingNode;
  bool isUnderlying = mIsUnderlyingNode;
  a->ArchiveObject("fGraph", graph, true);
  a->ArchiveObject("mUnderlyingNode", underlying, true);
  a->Archive("mIsUnderlyingNode", isUnderlying);
  std::vector<int32_t> inputs = fInputSlots, outputs = fOutputSlots;
  std::vector<int32_t> inputTypes = fInputSlotTypes, outputTypes = fOutputSlotTypes;
  a->ArchiveVector("fInputSlots", inputs);
  a->ArchiveVector("fOutputSlots", outputs);
  a->ArchiveVector("fInputSlotTypes", inputTypes);
  a->ArchiveVector("fOutputSlotTypes", outputTypes);
  int32_t numInputs = fNumInputs, numOutputs = fNumOutputs, cardinality = fCardinality;
  int32_t cardinalityLatency = fCardinalityLatency, latency = fLatency, number = fNodeNumber, type = fNodeType;
  int32_t sidechain = mSidechainInput;
  bool visited = fVisited, complete = fComplete, visitedLatency = fVisitedLatency, completeLatency = fCompleteLatency;
  bool processed = fWasProcessed, detected = mSidechainDetected, hasSidechain = mHasSidechain;
  Long(a, "fNumInputs", numInputs);
  Long(a, "fNumOutputs", numOutputs);
  a->Archive("fVisited", visited);
  a->Archive("fComplete", complete);
  Long(a, "fCardinality", cardinality);
  a->Archive("fVisitedLatency", visitedLatency);
  a->Archive("fCompleteLatency", completeLatency);
  Long(a, "fCardinalityLatency", cardinalityLatency);
  Long(a, "fLatency", latency);
  Long(a, "fNodeNumber", number);
  Long(a, "fNodeType", type);
  a->Archive("fWasProcessed", processed);
  a->Archive("mSidechainDetected", detected);
  a->Archive("mHasSidechain", hasSidechain);
  Long(a, "mSidechainInput", sidechain);
  VXOPlugIn* plugin = fPlugIn;
  a->ArchiveReference("pi", plugin, static_cast<VXOPlugIn*>(nullptr));

  // The attribute block, two lowercase hex digits a byte.
  std::vector<UInt8> attributes;
  // Archives of version 0 have no "attr" entry; attributes then stays empty and ReadFrom is not
  // called.
  if (version >= 1) {
    if (!reading) {
      QVMemoryStream block(0);
      WriteTo(&block);
      static const char kDigits[] = "0123456789abcdef";
      const UInt8* bytes = static_cast<const UInt8*>(block.GetBuffer(false));
      std::string hex(size_t(2 * block.GetStreamLength()), '\0');
      for (size_t i = 0; i < hex.size() / 2; ++i) {
        // High nibble first: the byte 0x3f becomes '3' and then 'f'.
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 15];
      }
      char* text = hex.data();
      a->Archive("attr", text);
    } else {
      char* text = nullptr;
      a->Archive("attr", text);
      // The string is this method's to free, and the owner does so on the malformed paths below as
      // well.
      std::unique_ptr<char[]> owned(text);
      const size_t length = text != nullptr ? std::strlen(text) : 0;
      if (length % 2 != 0) throw QVArchiver::malformedArchive();
      for (size_t i = 0; i < length; i += 2) {
        // The reverse of the writer: "3f" gives 3 and 15, and 3 << 4 | 15 is 63. A character that
        // is no hex digit refuses the archive.
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) throw QVArchiver::malformedArchive();
        attributes.push_back(UInt8(hi << 4 | lo));
      }
    }
  }
  if (!reading) return;

  // The counts have to match the slot vectors they describe, and a node that is not an underlying
  // one may not claim a plug-in that already has an owner. This comes before the first assignment,
  // so a refused node keeps its members.
  if (numInputs < 0 || numOutputs < 0 || inputs.size() != size_t(numInputs) || outputs.size() != size_t(numOutputs) ||
      (!isUnderlying && IsPlugInOwned(plugin, this)))
    throw QVArchiver::malformedArchive();
  fGraph = graph;
  mUnderlyingNode = underlying;
  fInputSlots = inputs;
  fOutputSlots = outputs;
  fInputSlotTypes = inputTypes;
  fOutputSlotTypes = outputTypes;
  fNumInputs = numInputs;
  fNumOutputs = numOutputs;
  // Needs the slot vectors and both counts in place, hence its position after them.
  RestampWiring();
  fVisited = visited;
  fComplete = complete;
  fCardinality = cardinality;
  fVisitedLatency = visitedLatency;
  fCompleteLatency = completeLatency;
  fCardinalityLatency = cardinalityLatency;
  fLatency = latency;
  fNodeNumber = number;
  fNodeType = type;
  fWasProcessed = processed;
  mSidechainDetected = detected;
  mHasSidechain = hasSidechain;
  mSidechainInput = sidechain;
  // mIsUnderlyingNode is not assigned above; the flag goes to Own together with the plug-in.
  Own(plugin, isUnderlying);
  if (!attributes.empty()) {
    // Attributes come last, on top of the members just set. A bad block fails the whole archive
    // here, whereas ReadStream logs it and goes on.
    QVMemoryStream block(attributes.data(), long(attributes.size()));
    try {
      ReadFrom(&block);
    } catch (...) {
      throw QVArchiver::malformedArchive();
    }
  }
}

void VXOGraphSourceNameRef::ArchiveWith(QVArchiver* a, long) {
  // Lets a failed graph read delete this name, which no graph owns yet.
  if (a->QueryIsUnarchiving()) NoteRead(this);
  long chan = mChanIndex;
  a->Archive("mChanIndex", chan);
  mChanIndex = int32_t(chan);
}
