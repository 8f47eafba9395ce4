// The machine's address spaces in numbers: the 64 KiB memory map (system areas, the
// program's data area, the string pool, the evaluation-stack ring, the screen
// buffers), the program image and its code start, and the layout of typed
// references. Everything that names a machine address (the interpreter, the system
// functions, the compiler, the assembler, the debugger, the runner) takes it from here.
#pragma once

#include <cstdint>

namespace orv {

// Memory map (machine addresses).
inline constexpr uint32_t MEMORY_SIZE = 0x10000;
inline constexpr uint16_t GLYPH_SCRATCH = 0x0180;
inline constexpr uint16_t TEXT_BUFFER = 0x01C0;
inline constexpr uint16_t TEXT_BUFFER_SIZE = 156;
inline constexpr uint16_t SCREEN_MEMORY = 0x18C0;
inline constexpr uint16_t DATA_AREA = 0x2000;
inline constexpr uint16_t DATA_AREA_SIZE = 0x5000;
inline constexpr uint16_t DATA_AREA_END = DATA_AREA + DATA_AREA_SIZE; // first byte after it
inline constexpr uint16_t STRING_POOL = 0x7000;
inline constexpr uint16_t STRING_POOL_LIMIT = 0x7300;
inline constexpr uint16_t STACK_BASE = 0x7600; // 256 bytes: 64 four-byte slots
inline constexpr uint16_t GRAPHICS_BUFFER = 0x79C0;
inline constexpr uint16_t PIXEL_REGION_SIZE = 1600;

// No string operation scans more than one lap of memory.
inline constexpr uint32_t MEMORY_SCAN_LIMIT = MEMORY_SIZE;

// Program image: the loaded file, header included; code addresses are offsets in it.
inline constexpr uint32_t IMAGE_SIZE = 0x80000;
inline constexpr uint32_t IMAGE_MASK = IMAGE_SIZE - 1;
inline constexpr uint32_t HEADER_SIZE = 16;
inline constexpr uint32_t CODE_START = HEADER_SIZE;

// Typed references: address in bits 0-15, size code in 16-22, frame-relative bit 23.
inline constexpr uint32_t REF_SIZE_BYTE = 1;
inline constexpr uint32_t REF_SIZE_WORD = 2;
inline constexpr uint32_t REF_SIZE_DWORD = 4;
inline constexpr uint32_t REF_SIZE_STRING = 0x10;
inline constexpr uint32_t REF_FRAME_RELATIVE = 0x00800000;

} // namespace orv
