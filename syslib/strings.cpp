// Character classes, strings, memory blocks and checksums.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void StrCopy(Machine&) {}
void StrLength(Machine&) {}
void IsAlnum(Machine&) {}
void IsAlpha(Machine&) {}
void IsCntrl(Machine&) {}
void IsDigit(Machine&) {}
void IsGraph(Machine&) {}
void IsLower(Machine&) {}
void IsPrint(Machine&) {}
void IsPunct(Machine&) {}
void IsSpace(Machine&) {}
void IsUpper(Machine&) {}
void IsXDigit(Machine&) {}
void StrConcat(Machine&) {}
void StrFindChar(Machine&) {}
void StrCompare(Machine&) {}
void StrFindStr(Machine&) {}
void CharToLower(Machine&) {}
void CharToUpper(Machine&) {}
void MemFill(Machine&) {}
void MemCopy(Machine&) {}
void FormatToString(Machine&) {}
void MemMove(Machine&) {}
void Crc16(Machine&) {}
void XorWithKey(Machine&) {}

} // namespace orv
