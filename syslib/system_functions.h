// The system-function table in one list: code, name, argument slots and result of
// each of the 82 entries (codes 0x80 to 0xD1). The dispatch table, the trace output,
// the assembler and the disassembler all come from ORV_SYSTEM_FUNCTION_LIST.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vm/system_library.h"

namespace orv {

// A forward declaration is enough here, because every handler declared below takes the machine
// only by reference.
struct Machine;

// Argument count VARIADIC: a count slot pushed last says how many slots lie below it.
inline constexpr int VARIADIC = -1;

// How a function gives its result.
enum class SystemResult : uint8_t {
    // Used by entries such as PrintChar and DropOne, which only consume their arguments; the
    // caller expects the stack to be lower by the argument slots and nothing added.
    None,   // pushes nothing
    // Even entries that compute nothing of use, such as DropOnePushZero, are marked Pushed, since
    // they leave one zero slot in place of their arguments.
    Pushed, // pushes exactly one slot
    // Only WaitKey and WaitKeyWithArg use this. No slot exists when the handler returns, so code
    // that checks the stack depth right after the call must not count a result yet.
    OnKey,  // the step that delivers a key pushes it (the key waits)
};

// X(code, Name, argument slots, result)
#define ORV_SYSTEM_FUNCTION_LIST(X)                                                                \
    X(0x80, PrintChar, 1, None)                                                                    \
    X(0x81, WaitKey, 0, OnKey)                                                                     \
    X(0x82, PrintFormatted, VARIADIC, None)                                                        \
    X(0x83, StrCopy, 2, None)                                                                      \
    X(0x84, StrLength, 1, Pushed)                                                                  \
    X(0x85, SetTextMode, 1, None)                                                                  \
    X(0x86, RefreshText, 1, None)                                                                  \
    X(0x87, Delay, 1, None)                                                                        \
    X(0x88, PutBlock, 6, None)                                                                     \
    X(0x89, ShowGraphics, 0, None)                                                                 \
    X(0x8A, DrawText, 4, None)                                                                     \
    X(0x8B, FillBox, 5, None)                                                                      \
    X(0x8C, DrawBox, 5, None)                                                                      \
    X(0x8D, EndProgram, 0, None)                                                                   \
    X(0x8E, ClearGraphics, 0, None)                                                                \
    X(0x8F, AbsValue, 1, Pushed)                                                                   \
    X(0x90, Random, 0, Pushed)                                                                     \
    X(0x91, SeedRandom, 1, None)                                                                   \
    X(0x92, SetCursor, 2, None)                                                                    \
    X(0x93, PollKey, 0, Pushed)                                                                    \
    X(0x94, DrawPoint, 3, None)                                                                    \
    X(0x95, GetPoint, 2, Pushed)                                                                   \
    X(0x96, DrawLine, 5, None)                                                                     \
    X(0x97, DrawRect, 6, None)                                                                     \
    X(0x98, DrawCircle, 5, None)                                                                   \
    X(0x99, DrawEllipse, 6, None)                                                                  \
    X(0x9A, NoOp, 0, None)                                                                         \
    X(0x9B, IsAlnum, 1, Pushed)                                                                    \
    X(0x9C, IsAlpha, 1, Pushed)                                                                    \
    X(0x9D, IsCntrl, 1, Pushed)                                                                    \
    X(0x9E, IsDigit, 1, Pushed)                                                                    \
    X(0x9F, IsGraph, 1, Pushed)                                                                    \
    X(0xA0, IsLower, 1, Pushed)                                                                    \
    X(0xA1, IsPrint, 1, Pushed)                                                                    \
    X(0xA2, IsPunct, 1, Pushed)                                                                    \
    X(0xA3, IsSpace, 1, Pushed)                                                                    \
    X(0xA4, IsUpper, 1, Pushed)                                                                    \
    X(0xA5, IsXDigit, 1, Pushed)                                                                   \
    X(0xA6, StrConcat, 2, None)                                                                    \
    X(0xA7, StrFindChar, 2, Pushed)                                                                \
    X(0xA8, StrCompare, 2, Pushed)                                                                 \
    X(0xA9, StrFindStr, 2, Pushed)                                                                 \
    X(0xAA, CharToLower, 1, Pushed)                                                                \
    X(0xAB, CharToUpper, 1, Pushed)                                                                \
    X(0xAC, MemFill, 3, None)                                                                      \
    X(0xAD, MemCopy, 3, None)                                                                      \
    X(0xAE, FileOpen, 2, Pushed)                                                                   \
    X(0xAF, FileClose, 1, None)                                                                    \
    X(0xB0, FileRead, 4, Pushed)                                                                   \
    X(0xB1, FileWrite, 4, Pushed)                                                                  \
    X(0xB2, FileSeek, 3, Pushed)                                                                   \
    X(0xB3, FileTell, 1, Pushed)                                                                   \
    X(0xB4, FileAtEnd, 1, Pushed)                                                                  \
    X(0xB5, FileRewind, 1, None)                                                                   \
    X(0xB6, FileGetByte, 1, Pushed)                                                                \
    X(0xB7, FilePutByte, 2, Pushed)                                                                \
    X(0xB8, FormatToString, VARIADIC, None)                                                        \
    X(0xB9, NoOp, 0, None)                                                                         \
    X(0xBA, NoOp, 0, None)                                                                         \
    X(0xBB, GetSecondFraction, 0, Pushed)                                                          \
    X(0xBC, TestKey, 1, Pushed)                                                                    \
    X(0xBD, MemMove, 3, None)                                                                      \
    X(0xBE, Crc16, 2, Pushed)                                                                      \
    X(0xBF, XorWithKey, 3, None)                                                                   \
    X(0xC0, ChangeFolder, 1, Pushed)                                                               \
    X(0xC1, ChooseFile, 1, Pushed)                                                                 \
    X(0xC2, GetDateTime, 1, None)                                                                  \
    X(0xC3, SetDateTime, 1, None)                                                                  \
    X(0xC4, WaitKeyWithArg, 1, OnKey)                                                              \
    X(0xC5, ShiftGraphics, 1, None)                                                                \
    X(0xC6, ReleaseKey, 1, None)                                                                   \
    X(0xC7, GetBlock, 6, None)                                                                     \
    X(0xC8, SinDeg, 1, Pushed)                                                                     \
    X(0xC9, CosDeg, 1, Pushed)                                                                     \
    X(0xCA, FloodFill, 3, None)                                                                    \
    X(0xCB, InjectKey, 1, None)                                                                    \
    X(0xCC, DropThreePushZero, 3, Pushed)                                                          \
    X(0xCD, DropOnePushZero, 1, Pushed)                                                            \
    X(0xCE, DropFourPushZero, 4, Pushed)                                                           \
    X(0xCF, NoOp, 0, None)                                                                         \
    X(0xD0, DropOne, 1, None)                                                                      \
    X(0xD1, NoOp, 0, None)

// Every handler, by name. Each group's file defines its own.
#define ORV_DECLARE_SYSTEM_FUNCTION(code, name, args, result) void name(Machine& m);
// Expands to one declaration per entry in code order. NoOp appears at five codes (0x9A, 0xB9,
// 0xBA, 0xCF, 0xD1), and repeating the same declaration is legal C++, so all five share one
// function.
ORV_SYSTEM_FUNCTION_LIST(ORV_DECLARE_SYSTEM_FUNCTION)
#undef ORV_DECLARE_SYSTEM_FUNCTION

struct SystemFunctionInfo {
    // Spelled exactly as the handler's identifier, through the stringising in the macro below. The
    // five NoOp slots therefore carry the same text, and the trace and disassembler cannot tell
    // them apart by name.
    std::string_view name;
    // Only PrintFormatted and FormatToString are VARIADIC. For them the real number of slots
    // popped is read at run time from the count slot on top of the stack.
    int arguments; // slots popped, or VARIADIC
    // Tells the stack accounting whether the entry adds a slot after its arguments are removed,
    // and when that slot appears.
    SystemResult result;
};

// Built once at compile time and indexed by the code's low seven bits, so the codes 0x80 to 0xD1
// land on slots 0 to 0x51. For example, FileOpen at 0xAE sits at index 0x2E, and a dispatcher must
// subtract or mask 0x80 in the same way.
inline constexpr std::array<SystemFunctionInfo, SYSTEM_FUNCTION_COUNT> kSystemFunctionInfo = [] {
    // Value-initialised first, so any slot that no list entry names keeps default fields: zero
    // arguments and SystemResult::None.
    std::array<SystemFunctionInfo, SYSTEM_FUNCTION_COUNT> table{};
// Each entry assigns its slot, and #name turns the handler identifier into its string. A code
// listed twice would keep the later entry, because assignments run in list order.
#define ORV_SYSTEM_FUNCTION_INFO(code, name, args, res)                                            \
    table[(code)&0x7F] = {#name, args, SystemResult::res};
    // Runs the list through the macro above, giving one assignment per entry. All 82 entries have
    // distinct codes, so each slot from 0 to 0x51 is written exactly once.
    ORV_SYSTEM_FUNCTION_LIST(ORV_SYSTEM_FUNCTION_INFO)
#undef ORV_SYSTEM_FUNCTION_INFO
    return table;
}();

// Case-sensitive lookup of a system function code by name. "NoOp" names several
// entries and is not found here: such codes are written by number.
std::optional<uint8_t> find_system_function(std::string_view name);

} // namespace orv
