// Delay, random numbers, the absolute value, and sine and cosine of whole degrees.
#include <array>

#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

namespace {

// Entry k = 1024 x sin(k degrees), rounded to the nearest integer.
constexpr std::array<int16_t, 91> SINE_TABLE = {
    0,    18,   36,   54,   71,   89,   107,  125,  143,  160,  178, 195, 213, 230, 248,  265,
    282,  299,  316,  333,  350,  367,  384,  400,  416,  433,  449, 465, 481, 496, 512,  527,
    543,  558,  573,  587,  602,  616,  630,  644,  658,  672,  685, 698, 711, 724, 737,  749,
    761,  773,  784,  796,  807,  818,  828,  839,  849,  859,  868, 878, 887, 896, 904,  912,
    920,  928,  935,  943,  949,  956,  962,  968,  974,  979,  984, 989, 994, 998, 1002, 1005,
    1008, 1011, 1014, 1016, 1018, 1020, 1022, 1023, 1023, 1024, 1024};

// Sine of a whole angle 0-359 degrees.
int32_t sine_of(unsigned a) {
    if (a < 90) return SINE_TABLE[a];
    if (a < 180) return SINE_TABLE[180 - a];
    if (a < 270) return -SINE_TABLE[a - 180];
    return -SINE_TABLE[360 - a];
}

// The angle argument is its low 16 bits, unsigned, modulo 360: -90 becomes 286.
unsigned pop_angle(Machine& m) { return (pop(m) & 0xFFFF) % 360; }

} // namespace

// milliseconds (low 15 bits) -> delay_count in ticks of 1/256 s; the host loop counts
// them down and steps nothing meanwhile.
void Delay(Machine& m) {
    const uint32_t milliseconds = pop(m) & 0x7FFF;
    m.delay_count = milliseconds * 256 / 1000;
}

// value -> |value| in two's complement; the most negative value stays as it is.
void AbsValue(Machine& m) {
    pop_a(m);
    if (static_cast<int32_t>(m.a) < 0) m.a = 0u - m.a;
    push_a(m);
}

// -> 0-32767: bits 16-30 of the next state of the linear congruential generator.
void Random(Machine& m) {
    m.clock.random_seed = m.clock.random_seed * 22695477u + 1u;
    m.a = (m.clock.random_seed >> 16) & 0x7FFF;
    push_a(m);
}

void SeedRandom(Machine& m) { m.clock.random_seed = pop(m); }

void SinDeg(Machine& m) {
    m.a = static_cast<uint32_t>(sine_of(pop_angle(m)));
    push_a(m);
}

void CosDeg(Machine& m) {
    const unsigned a = pop_angle(m);
    m.a = static_cast<uint32_t>(sine_of(a < 270 ? a + 90 : a - 270));
    push_a(m);
}

} // namespace orv
