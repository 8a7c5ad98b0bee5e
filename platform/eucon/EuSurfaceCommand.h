// The reader of one line of the EuCon stand-in's surface door: a command
// of the program that plays the surface. Takes the bytes and their length
// (no newline), bounds the line, every word and every number, and answers
// false with a reason for anything else. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct EuSurfaceCommand {
  enum Verb { kTree, kTable, kSet, kLabel, kGet } verb = kTree;
  // Addresses a primitive: processor position in the node, control id,
  // member id (-1 outside a container), primitive index; then a value index.
  int32_t processor = 0, control = 0, member = -1, primitive = 0, valueIndex = 0;
  std::string table;  // kTable: the table's name
};

constexpr size_t kEuSurfaceMaxLine = 256;
constexpr size_t kEuSurfaceMaxTableName = 64;

bool ParseEuSurfaceCommand(const char* bytes, size_t length, EuSurfaceCommand* command, std::string* error);
