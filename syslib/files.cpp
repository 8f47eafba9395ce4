// File functions.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void FileOpen(Machine&) {}
void FileClose(Machine&) {}
void FileRead(Machine&) {}
void FileWrite(Machine&) {}
void FileSeek(Machine&) {}
void FileTell(Machine&) {}
void FileAtEnd(Machine&) {}
void FileRewind(Machine&) {}
void FileGetByte(Machine&) {}
void FilePutByte(Machine&) {}
void ChangeFolder(Machine&) {}
void ChooseFile(Machine&) {}

} // namespace orv
