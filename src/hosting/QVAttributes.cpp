/*
 * Keeps attribute objects in a keyed set and moves them through a stream. The writer puts the
 * factory name and a byte length ahead of each body; the reader passes the name to the installed
 * lookup, builds the object, lets it read its own body and then jumps to the recorded end. One
 * attribute that cannot be restored therefore does not disturb the next. The set deletes what it
 * still holds when it is destroyed.
 */
#include "hosting/QVAttributes.h"

#include <cstring>
#include <memory>
#include <string>

#include "framework/KDXDebug.h"

namespace {
QVAttributeFactoryLookup gAttributeFactoryLookup = nullptr;
}  // namespace

void QVSetAttributeFactoryLookup(QVAttributeFactoryLookup lookup) { gAttributeFactoryLookup = lookup; }
QVAttributeFactoryLookup QVQueryAttributeFactoryLookup() { return gAttributeFactoryLookup; }

QVAttribute::~QVAttribute() = default;
void QVAttribute::WriteTo(QVStream*) {}
void QVAttribute::ReadFrom(QVStream*) {}
const char* QVAttribute::GetFactoryName() { return "QVAttributeFactory"; }
QVAttributeFactoryProc QVAttribute::GetFactoryAddress() { return QVAttributeFactory; }

extern "C" QVAttribute* QVAttributeFactory() { return new QVAttribute(); }

QVAttributes::~QVAttributes() { DisposeAllAttributes(); }

QVAttribute* QVAttributes::FindAttribute(UInt32 key) const {
  auto it = fAttributes.find(key);
  return it == fAttributes.end() ? nullptr : it->second;
}

bool QVAttributes::AddAttribute(UInt32 key, QVAttribute* attribute) {
  return fAttributes.emplace(key, attribute).second;
}

// The pointer is ignored: the entry goes whichever attribute it holds, and deleting that attribute
// is then up to the caller.
void QVAttributes::RemoveAttribute(UInt32 key, QVAttribute*) { fAttributes.erase(key); }

void QVAttributes::DisposeAllAttributes() {
  for (auto& entry : fAttributes) delete entry.second;
  fAttributes.clear();
}

void QVAttributes::WriteTo(QVStream* stream) {
  stream->WriteAtomBig(SInt32(fAttributes.size()));
  for (auto& [key, attribute] : fAttributes) {
    stream->WriteAtomBig(key);
    // A null entry is written under the base factory's name with no body, so it comes back as a
    // plain QVAttribute if that factory is found, not as null.
    const char* name = attribute ? attribute->GetFactoryName() : "QVAttributeFactory";
    SInt32 nameLength = SInt32(std::strlen(name) + 1);
    stream->WriteAtomBig(nameLength);
    stream->WriteData(name, nameLength);
    // The body's size is known only once it is written, so a zero holds the place and is
    // overwritten afterwards. A 15-byte body stores 19, as the length field counts itself.
    long lengthAt = stream->GetPosition();
    stream->WriteAtomBig(SInt32(0));
    if (attribute) attribute->WriteTo(stream);
    long end = stream->GetPosition();
    stream->SetPosition(lengthAt);
    stream->WriteAtomBig(SInt32(end - lengthAt));
    stream->SetPosition(end);
  }
}

namespace {
// Throws on a short read, so a truncated block never yields a made-up count or length.
SInt32 ReadCheckedLong(QVStream* stream) {
  UInt8 bytes[4];
  if (stream->ReadData(bytes, 4) != 4) throw notEnoughBytes();
  return QVAtomCodec<SInt32>::Get(bytes);
}
}  // namespace

void QVAttributes::ReadFrom(QVStream* stream) {
  SInt32 count = ReadCheckedLong(stream);
  // Each attribute takes at least key, name length, one name byte and data length.
  if (count < 0 || count > stream->BytesLeft() / 13) throw notEnoughBytes();
  for (SInt32 i = 0; i < count; ++i) {
    UInt32 key = UInt32(ReadCheckedLong(stream));
    SInt32 nameLength = ReadCheckedLong(stream);
    if (nameLength < 1 || nameLength > kMaxFactoryNameLength + 1 || nameLength > stream->BytesLeft())
      throw notEnoughBytes();
    std::string name(size_t(nameLength), '\0');
    if (stream->ReadData(name.data(), nameLength) != nameLength) throw notEnoughBytes();
    // Cuts at the first zero byte, which drops the stored terminator: length 5 for "abcd" leaves
    // four characters.
    name.resize(std::strlen(name.c_str()));
    long start = stream->GetPosition();
    SInt32 dataLength = ReadCheckedLong(stream);
    // The 4 bytes of the length field are already consumed, so a length of 19 needs 15 more in the
    // stream.
    if (dataLength < 4 || dataLength - 4 > stream->BytesLeft()) throw notEnoughBytes();
    long end = start + dataLength;
    // The lookup answers attribute factories only: an object factory's
    // name in an attribute block is as good as a missing one.
    QVAttributeFactoryProc factory = gAttributeFactoryLookup ? gAttributeFactoryLookup(name.c_str()) : nullptr;
    if (factory) {
      // Held by unique_ptr so that it is deleted when ReadFrom throws, the body is malformed or
      // the key is taken; it is released only once the set has stored it.
      std::unique_ptr<QVAttribute> attribute(factory());
      if (attribute) attribute->ReadFrom(stream);
      if (attribute && !attribute->ReadValid()) {
        dprintf_level(0, "Error restoring attribute -- '%s' malformed, skipped", name.c_str());
      } else if (AddAttribute(key, attribute.get())) {
        attribute.release();
      }
    } else {
      dprintf_level(0, "Error restoring attribute -- factory '%s' not found!", name.c_str());
    }
    // Whatever the attribute read, the next one starts at this one's end.
    stream->SetPosition(end);
  }
}
