// The names under which stored attributes and archived objects are made
// again. A fixed table of the factory functions the console exports; a
// name outside it never resolves, whatever the program's symbols are.
#pragma once

// The factory of the name (a function with no argument returning a new
// object; cast it to that factory's own type before calling), or null
// for a name not in the table or one the table does not bind.
void* VXOGetAddressForSymbol(const char* name);

struct QVMadeObject;
// The archiver's factory lookup (QVSetFactoryLookup): makes the object of
// a factory name of the table as its own class; false for any other name
// and for the names the table does not bind to a class.
bool VXOMakeArchivedObject(const char* factoryName, QVMadeObject& made);

// Whether the name is one of the attribute factories (they make a
// QVAttribute); the others make archived objects.
bool VXOIsAttributeFactoryName(const char* name);

class QVAttribute;
// The attribute factory of a name of the table, null for any other name
// (the attribute sets' lookup, installed when the table is linked in).
QVAttribute* (*VXOFindAttributeFactory(const char* name))();
