// Attributes: small objects attached to graphs and nodes (view state,
// selected presets, mixer layout) that travel with them in their stream
// form. QVAttributes keeps them by 32-bit key and writes each with the
// name of the factory that re-creates it; a block naming a factory this
// program does not have is logged and that attribute skipped.
// The factories are found by name through the lookup the program installs
// at start-up (the console's fixed factory table); without one no stored
// attribute can be made again. One thread at a time.
#pragma once

#include <map>

#include "framework/QVStream.h"
#include "platform/core/CoreTypes.h"

class QVAttribute;

// Makes a new attribute for the reader of an attribute block.
typedef QVAttribute* (*QVAttributeFactoryProc)();

class QVAttribute {
 public:
  virtual ~QVAttribute();
  // The base form carries no data.
  virtual void WriteTo(QVStream* stream);
  virtual void ReadFrom(QVStream* stream);
  // The exported name of the function that re-creates this kind of
  // attribute, and that function.
  virtual const char* GetFactoryName();
  virtual QVAttributeFactoryProc GetFactoryAddress();
  // After ReadFrom: false for a body that made no sense; the reader then
  // drops the attribute as it does one of an unknown factory.
  virtual bool ReadValid() { return true; }
};

extern "C" QVAttribute* QVAttributeFactory();

// The attribute factory of a stored name, or null for a name that makes no
// attribute. Installed once at start-up; null takes it away.
typedef QVAttributeFactoryProc (*QVAttributeFactoryLookup)(const char* factoryName);
void QVSetAttributeFactoryLookup(QVAttributeFactoryLookup lookup);
QVAttributeFactoryLookup QVQueryAttributeFactoryLookup();

class QVAttributes {
 public:
  // Longest factory name a block may carry, without its zero byte.
  static constexpr long kMaxFactoryNameLength = 255;

  QVAttributes() = default;
  virtual ~QVAttributes();
  QVAttributes(const QVAttributes&) = delete;
  QVAttributes& operator=(const QVAttributes&) = delete;

  // count, then per attribute (ascending key): key, name length (with
  // the zero byte), name, data length (counting its own 4 bytes), data.
  virtual void WriteTo(QVStream* stream);
  // Adds the block's attributes to the set (a key already taken keeps its
  // attribute; the read one is dropped). Throws notEnoughBytes when a
  // count, name or length does not fit the bytes left, or a name is too
  // long; after each attribute the stream stands at that attribute's end.
  virtual void ReadFrom(QVStream* stream);

  QVAttribute* FindAttribute(UInt32 key) const;
  // Stores the attribute when the key is free; else nothing changes and
  // the caller keeps the attribute. Answers whether it was stored.
  bool AddAttribute(UInt32 key, QVAttribute* attribute);
  // Forgets the key's entry without deleting its attribute.
  void RemoveAttribute(UInt32 key, QVAttribute* attribute);
  void DisposeAllAttributes();
  size_t CountAttributes() const { return fAttributes.size(); }

 private:
  std::map<UInt32, QVAttribute*> fAttributes;
};
