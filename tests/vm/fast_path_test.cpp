// The batch runner (pre-decoded kinds, fused sequences, registers in locals) against
// single steps: random programs made of the sequences compilers emit, with operands
// that alias the evaluation stack, wrap at the end of memory and of the image, run
// both ways in batches of random sizes; memory and every register must agree after
// each batch, and the batch must take as many steps as single steps would. Every fused
// and plain kind must be reached by some program, so a pattern that stops matching
// (and so stops being tested) fails the test by name.
#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lib/testing/machine_difference.h"
#include "lib/testing/test_machine.h"
#include "vm/debug_hooks.h"
#include "vm/fused.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// Everything a step can change; a failure names the first field that differs.
void expect_same_machine(const Machine& fast, const Machine& slow) {
    if (const auto d = test::first_difference(fast, slow))
        ADD_FAILURE() << d->what << " differs: 0x" << std::hex << d->first << " in batches, 0x"
                      << d->second << " in single steps";
}

// Single steps with the stopping rule of run_steps.
uint64_t run_single_steps(Machine& m, uint64_t max_steps) {
    uint64_t done = 0;
    while (done < max_steps) {
        step(m);
        ++done;
        if (!m.running || m.paused || m.delay_count != 0 || m.waiting_for_key) break;
    }
    return done;
}

class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : random_(seed) {}

    // Addresses that matter: ordinary data, the evaluation stack ring and its edges,
    // the last bytes of memory, anything.
    uint16_t address() {
        switch (pick(5)) {
        case 0: return uint16_t(0x2000 + pick(64));
        case 1: return uint16_t(0x75F8 + pick(0x110));
        case 2: return uint16_t(0xFFFC + pick(4));
        case 3: return uint16_t(0x2100 + pick(16));
        default: return uint16_t(random_());
        }
    }
    // A typed reference or a plain number.
    uint32_t dword() {
        switch (pick(4)) {
        case 0: return (uint32_t(1 + pick(2) * (1 + pick(2))) << 16) | address(); // size 1, 2, 4
        case 1: return REF_FRAME_RELATIVE | (uint32_t(1 + pick(4)) << 16) | pick(40);
        case 2: return uint32_t(int32_t(pick(21)) - 10);
        default: return random_();
        }
    }
    uint32_t small() { return pick(3) == 0 ? random_() & 0xFFFF : pick(12); }

    void operands(Code& c, OperandFormat format) {
        switch (format) {
        case OperandFormat::None: break;
        case OperandFormat::U8: c.byte(uint8_t(pick(3) == 0 ? random_() : pick(4))); break;
        case OperandFormat::S16: c.u16(small()); break;
        case OperandFormat::U16: c.u16(pick(2) ? address() : pick(40)); break;
        case OperandFormat::U24: targets_.push_back(c.here()), c.u24(0); break;
        case OperandFormat::U32: c.u32(dword()); break;
        case OperandFormat::U16U8: c.u16(5 + pick(40)).byte(uint8_t(pick(3))); break;
        case OperandFormat::String:
            for (unsigned n = pick(6); n > 0; --n) c.byte(uint8_t(1 + pick(255)));
            c.byte(0); // ends the string under key 0; other keys read on past it
            break;
        case OperandFormat::InitData: {
            const unsigned n = pick(5);
            c.u16(address()).u16(n);
            for (unsigned i = 0; i < n; ++i) c.byte(uint8_t(random_()));
            break;
        }
        }
    }

    // Plain (a sequence that may run plain): the absolute dword reference and the loads
    // of globals name addresses in the data area.
    void element(Code& c, uint16_t e, bool plain = false) {
        starts_.push_back(c.here());
        if (plain && e == seq::PUSH_DWORD) {
            c.op(Opcode::PUSH_DWORD).u32((REF_SIZE_DWORD << 16) | (0x2000 + pick(64)));
        } else if (plain && e == seq::LOAD_DWORD) {
            c.op(Opcode::LOAD_DWORD).u16(uint16_t(0x2000 + pick(64)));
        } else if (e == seq::DROP_ONE) {
            c.sys(0xD0);
        } else if (e == seq::CALL_ENTER) {
            c.op(Opcode::CALL);
            enter_calls_.push_back(c.here());
            c.u24(0);
        } else {
            c.byte(uint8_t(e));
            operands(c, kOpcodeInfo[e].format);
        }
    }

    Code make() {
        Code c;
        c.op(Opcode::SET_FRAME_TOP).u16(0x2400);
        for (unsigned n = 40 + pick(60); n > 0; --n) {
            const unsigned what = pick(10);
            if (what < 5) { // a sequence that a compiler emits
                const FusedPattern& p = kFusedPatterns[pick(kFusedPatterns.size())];
                const bool plain = pick(2) == 0;
                for (unsigned i = 0; i < p.length; ++i) element(c, p.elements[i], plain);
            } else if (what < 6) { // a function entry for the calls to land on
                enters_.push_back(c.here());
                element(c, seq::ENTER);
            } else if (what < 9) { // any instruction but EXIT
                uint8_t code;
                do code = uint8_t(pick(OPCODE_COUNT));
                while (code == uint8_t(Opcode::EXIT));
                element(c, code);
            } else { // a system function without host effects, or an unassigned byte
                static constexpr uint8_t kCodes[] = {0xD0, 0x8F, 0xCD, 0xCC, 0x9A, 0xE7, 0x60};
                c.sys(kCodes[pick(std::size(kCodes))]);
            }
        }
        c.op(Opcode::EXIT);
        // Jumps go to instruction starts, to the middle of instructions or past the
        // code; calls to a function entry.
        for (uint32_t at : targets_) {
            const unsigned where = pick(8);
            uint32_t target = starts_[pick(starts_.size())];
            if (where == 0) target = CODE_START + pick(c.here() - CODE_START);
            if (where == 1) target = IMAGE_SIZE - 3 + pick(6);
            c.patch_u24(at, target);
        }
        for (uint32_t at : enter_calls_)
            c.patch_u24(at, enters_.empty() ? CODE_START : enters_[pick(enters_.size())]);
        return c;
    }

    // Where the instructions and sequences of the last program begin.
    const std::vector<uint32_t>& starts() const { return starts_; }

private:
    uint32_t pick(size_t n) { return static_cast<uint32_t>(random_() % n); }

    std::mt19937 random_;
    std::vector<uint32_t> starts_, targets_, enters_, enter_calls_;
};

// Starts the same program on two machines with the same scrambled memory.
void start_both(TestMachine& fast, TestMachine& slow, const Code& code, uint32_t seed) {
    fast.start(code);
    slow.start(code);
    std::mt19937 random(seed);
    for (uint32_t at = 0; at < MEMORY_SIZE; ++at) {
        if (at >= 0x2000 && at < 0x2300) continue; // keeps the frames' return addresses sane
        fast.m.memory[at] = slow.m.memory[at] = uint8_t(random());
    }
    fast.m.frame_base = slow.m.frame_base = 0x2300;
}

// The names of the fused and plain kinds, by kind.
std::string kind_name(unsigned kind) {
    static constexpr std::string_view kFused[] = {
#define ORV_FUSED_NAME(name, ...) #name,
        ORV_FUSED_LIST(ORV_FUSED_NAME)
#undef ORV_FUSED_NAME
    };
    static constexpr std::string_view kPlain[] = {
#define ORV_PLAIN_NAME(name) #name,
        ORV_PLAIN_LIST(ORV_PLAIN_NAME)
#undef ORV_PLAIN_NAME
    };
    if (kind >= KIND_FIRST_PLAIN) return "plain " + std::string(kPlain[kind - KIND_FIRST_PLAIN]);
    return std::string(kFused[kind - KIND_FIRST_FUSED]);
}

// Marks the kinds a run decoded: the runner decodes an offset only when it dispatches
// there, so every decoded kind ran (as a sequence, or as single steps where the
// batch's budget ended inside it).
void note_kinds_reached(const Machine& m, std::bitset<256>& reached) {
    for (uint32_t at = m.decoded_low; at <= m.decoded_high && at < IMAGE_SIZE; ++at)
        reached.set(m.decoded[at]);
}

TEST(FastPath, RandomProgramsMatchSingleSteps) {
    std::bitset<256> reached;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const Code code = ProgramMaker(seed).make();
        TestMachine fast, slow;
        start_both(fast, slow, code, seed);
        // Every other program breaks at each line marker, and the test resumes it.
        fast.m.stop_mode = slow.m.stop_mode = (seed % 2) ? -1 : -2;
        std::mt19937 random(seed * 7919);
        uint64_t steps = 0;
        while (fast.m.running && steps < 4000) {
            const uint64_t budget = 1 + random() % (random() % 4 == 0 ? 200 : 9);
            const uint64_t done = run_steps(fast.m, budget);
            ASSERT_EQ(done, run_single_steps(slow.m, budget)) << "after " << steps << " steps";
            steps += done;
            expect_same_machine(fast.m, slow.m);
            if (HasFailure()) return;
            // The host resumes a break and lets a delay run out before it steps again.
            fast.m.paused = slow.m.paused = false;
            fast.m.delay_count = slow.m.delay_count = 0;
        }
        note_kinds_reached(fast.m, reached);
    }
    const unsigned kinds_end = KIND_FIRST_PLAIN + unsigned(kPlainPatterns.size());
    for (unsigned kind = KIND_FIRST_FUSED; kind < kinds_end; ++kind)
        EXPECT_TRUE(reached[kind]) << kind_name(kind) << " never ran: no program reached it";
    EXPECT_TRUE(reached[KIND_DROP_ONE]) << "no program ran DropOne on its own";
}

// Single steps that stop where a debug session's hooks would stop a batch: before an
// instruction on a breakpoint (unless it is the first, the one a stop at a breakpoint
// resumes from; a batch that used up its budget still reports the breakpoint it
// reached), or after one that changed a watched range. A range that the instruction
// which ended the last batch changed too is reported before the first step.
uint64_t run_single_steps_to_stop(Machine& m, uint64_t max_steps, bool resuming) {
    DebugHooks& hooks = *m.debug_hooks;
    if (!resuming && !hooks.watches.empty() && watched_change(m, hooks.writer_pc)) return 0;
    uint64_t done = 0;
    for (;;) {
        if (!(resuming && done == 0) && !m.waiting_for_key && hooks.is_breakpoint(m.pc)) {
            hooks.stop = DebugStop::Breakpoint;
            break;
        }
        if (done == max_steps) break;
        const uint32_t pc = m.pc;
        step(m);
        ++done;
        if (!hooks.watches.empty() && watched_change(m, pc)) break;
        if (!m.running || m.paused || m.delay_count != 0 || m.waiting_for_key) break;
    }
    return done;
}

// Random programs with breakpoints on some of their instructions (inside fused
// sequences too) or with a watched range: batches stop exactly where single steps do,
// with the same reason, and agree after every batch.
TEST(FastPath, DebugHooksStopBatchesWhereSingleStepsStop) {
    unsigned breakpoint_stops = 0, watch_stops = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        ProgramMaker maker(seed);
        const Code code = maker.make();
        TestMachine fast, slow;
        start_both(fast, slow, code, seed);
        std::mt19937 random(seed * 104729);
        DebugHooks fast_hooks, slow_hooks;
        const bool watching = seed % 2 == 0;
        if (watching) {
            Watch w;
            w.address =
                uint16_t(seed % 4 == 0 ? STACK_BASE + random() % 256 : 0x2000 + random() % 64);
            w.value.resize(1 + random() % 4);
            for (size_t k = 0; k < w.value.size(); ++k)
                w.value[k] = fast.m.memory[uint16_t(w.address + k)];
            fast_hooks.watches = slow_hooks.watches = {w};
            if (seed % 6 == 0) { // a second range, which may wrap at the end of memory
                w.address = uint16_t(0xFFFE + random() % 3);
                for (size_t k = 0; k < w.value.size(); ++k)
                    w.value[k] = fast.m.memory[uint16_t(w.address + k)];
                fast_hooks.watches.push_back(w);
                slow_hooks.watches.push_back(w);
            }
        } else {
            for (unsigned n = 1 + random() % 6; n > 0; --n) {
                const uint32_t at = maker.starts()[random() % maker.starts().size()];
                fast_hooks.set_breakpoint(at, true);
                slow_hooks.set_breakpoint(at, true);
            }
        }
        fast.m.debug_hooks = &fast_hooks;
        slow.m.debug_hooks = &slow_hooks;
        forget_decoded(fast.m);
        uint64_t steps = 0;
        unsigned stops = 0;
        bool resuming = false;
        while (fast.m.running && steps < 4000 && stops < 50) {
            const uint64_t budget = 1 + random() % (random() % 4 == 0 ? 200 : 9);
            if (resuming) { // the session runs the instruction at the breakpoint alone
                const uint32_t pc = fast.m.pc;
                step(fast.m);
                if (watching) watched_change(fast.m, pc);
                ASSERT_EQ(run_single_steps_to_stop(slow.m, 1, true), 1u);
                steps += 1;
                resuming = false;
                continue;
            }
            fast_hooks.stop = slow_hooks.stop = DebugStop::None;
            const uint64_t done = run_steps(fast.m, budget);
            ASSERT_EQ(done, run_single_steps_to_stop(slow.m, budget, false))
                << "after " << steps << " steps";
            steps += done;
            ASSERT_EQ(fast_hooks.stop, slow_hooks.stop) << "after " << steps << " steps";
            expect_same_machine(fast.m, slow.m);
            if (HasFailure()) return;
            if (fast_hooks.stop == DebugStop::Breakpoint) {
                EXPECT_TRUE(fast_hooks.is_breakpoint(fast.m.pc));
                resuming = true;
                ++stops;
                ++breakpoint_stops;
            } else if (fast_hooks.stop == DebugStop::Watch) {
                EXPECT_EQ(fast_hooks.writer_pc, slow_hooks.writer_pc);
                EXPECT_EQ(fast_hooks.watches[0].value, slow_hooks.watches[0].value);
                EXPECT_NE(fast_hooks.watches[0].value, fast_hooks.watches[0].previous);
                ++stops;
                ++watch_stops;
            }
            fast.m.paused = slow.m.paused = false;
            fast.m.delay_count = slow.m.delay_count = 0;
        }
    }
    // The programs must have stopped both ways often enough to mean something.
    EXPECT_GT(breakpoint_stops, 200u);
    EXPECT_GT(watch_stops, 50u);
}

// One instruction that changes two watched ranges: its batch stops on the first, the
// next batch on the second before it runs anything, both naming the same writer.
TEST(FastPath, OneWriteToTwoWatchedRangesStopsTwice) {
    Code c;
    c.op(Opcode::PUSH_DWORD).u32((REF_SIZE_DWORD << 16) | 0x2000);
    c.op(Opcode::PUSH_DWORD).u32(0x11223344);
    const uint32_t store = c.here();
    c.op(Opcode::STORE).sys(0xD0).op(Opcode::EXIT);
    TestMachine t;
    t.start(c);
    DebugHooks hooks;
    hooks.watches = {Watch{0x2000, {0}, {}}, Watch{0x2003, {0}, {}}};
    t.m.debug_hooks = &hooks;
    forget_decoded(t.m);
    EXPECT_EQ(run_steps(t.m, 100), 3u);
    EXPECT_EQ(hooks.stop, DebugStop::Watch);
    EXPECT_EQ(hooks.watch_index, 0u);
    EXPECT_EQ(hooks.writer_pc, store);
    hooks.stop = DebugStop::None;
    EXPECT_EQ(run_steps(t.m, 100), 0u);
    EXPECT_EQ(hooks.stop, DebugStop::Watch);
    EXPECT_EQ(hooks.watch_index, 1u);
    EXPECT_EQ(hooks.writer_pc, store);
    EXPECT_EQ(hooks.watches[1].value, std::vector<uint8_t>{0x11});
    hooks.stop = DebugStop::None;
    EXPECT_EQ(run_steps(t.m, 100), 2u); // DropOne, EXIT
    EXPECT_EQ(hooks.stop, DebugStop::None);
    EXPECT_FALSE(t.m.running);
}

// A breakpoint in the middle of what would be a fused sequence, and one on a function's
// ENTER reached by a CALL that would be fused with it: the batch stops on each.
TEST(FastPath, BreakpointsSplitFusedSequences) {
    Code c;
    c.op(Opcode::SET_FRAME_TOP).u16(0x2400);
    const uint32_t call = c.here();
    c.op(Opcode::CALL).u24(0);
    const uint32_t add = c.here();
    c.op(Opcode::PUSH_DWORD).u32(0x00042000); // x = x + y
    c.op(Opcode::LOAD_DWORD).u16(0x2000);
    c.op(Opcode::LOAD_DWORD).u16(0x2004);
    const uint32_t plus = c.here();
    c.op(Opcode::ADD).op(Opcode::STORE).sys(0xD0);
    c.op(Opcode::EXIT);
    const uint32_t function = c.here();
    c.op(Opcode::ENTER).u16(5).byte(0).op(Opcode::RETURN);
    c.patch_u24(call + 1, function);
    TestMachine t;
    t.start(c);
    DebugHooks hooks;
    hooks.set_breakpoint(function, true);
    hooks.set_breakpoint(plus, true);
    t.m.debug_hooks = &hooks;
    EXPECT_EQ(run_steps(t.m, 100), 2u); // SET_FRAME_TOP, CALL
    EXPECT_EQ(hooks.stop, DebugStop::Breakpoint);
    EXPECT_EQ(t.m.pc, function);
    step(t.m);
    EXPECT_EQ(run_steps(t.m, 100), 4u); // RETURN, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD
    EXPECT_EQ(t.m.pc, plus);
    EXPECT_NE(t.m.decoded[add], KIND_UNDECODED);
    EXPECT_LT(t.m.decoded[add], KIND_FIRST_FUSED); // no sequence spans the breakpoint
    hooks.set_breakpoint(plus, false);
    EXPECT_EQ(hooks.breakpoint_count, 1u);
}

// A fused sequence that does not fit the budget runs one instruction at a time: the
// batch stops after exactly the budget, with pc on an instruction boundary.
TEST(FastPath, StopsInsideAFusedSequenceAtTheBudget) {
    Code c;
    c.op(Opcode::PUSH_DWORD).u32(0x00042000); // x = x + y: six instructions
    c.op(Opcode::LOAD_DWORD).u16(0x2000);
    c.op(Opcode::LOAD_DWORD).u16(0x2004);
    c.op(Opcode::ADD).op(Opcode::STORE).sys(0xD0);
    c.op(Opcode::EXIT);
    const uint32_t boundaries[] = {16, 21, 24, 27, 28, 29, 30};
    for (uint64_t budget = 0; budget <= 6; ++budget) {
        SCOPED_TRACE(budget);
        TestMachine t;
        t.start(c);
        write32(t.m, 0x2000, 40);
        write32(t.m, 0x2004, 2);
        EXPECT_EQ(run_steps(t.m, budget), budget);
        EXPECT_EQ(t.m.pc, boundaries[budget]);
        EXPECT_EQ(read32(t.m, 0x2000), budget >= 5 ? 42u : 40u);
        EXPECT_EQ(run_steps(t.m, 100), 7 - budget); // the rest, EXIT included
        EXPECT_EQ(read32(t.m, 0x2000), 42u);
        EXPECT_EQ(t.depth(), 0u);
    }
}

// x = x + y through references that may or may not run plain: an absolute dword
// reference clear of the end of memory and of the stack ring (0x7600 up to the 0x7702
// of a push at index 255) runs plain; a wrapping address, an address in the ring, a
// frame or a narrower reference, or such a load keeps the ordinary sequence. Either
// way a batch leaves memory and registers as single steps do, ring aliasing included.
TEST(FastPath, PlainSequencesOnlyWhereTheirAddressesAllow) {
    struct Case {
        uint32_t ref;
        uint16_t load;
        bool plain;
    };
    const Case cases[] = {
        {0x00042000, 0x2004, true},  // globals
        {0x0004FFFC, 0xFFFC, true},  // the last four bytes of memory
        {0x000475FC, 0x7703, true},  // just below and just above the ring
        {0x00047703, 0x75FC, true},  //
        {0x00047600, 0x2004, false}, // stores into the ring
        {0x000475FD, 0x2004, false}, //
        {0x00047702, 0x2004, false}, //
        {0x00042000, 0x7680, false}, // loads from it
        {0x00042000, 0x75FD, false}, //
        {0x00042000, 0x7702, false}, //
        {0x0004FFFD, 0x2004, false}, // wraps at the end of memory
        {0x00042000, 0xFFFE, false}, //
        {0x00842000, 0x2004, false}, // frame-relative
        {0x00022000, 0x2004, false}, // a word
        {0x00012000, 0x2004, false}, // a byte
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ref);
        Code c;
        c.push(k.ref);
        c.op(Opcode::LOAD_DWORD).u16(uint16_t(k.ref));
        c.op(Opcode::LOAD_DWORD).u16(k.load);
        c.op(Opcode::ADD).op(Opcode::STORE).sys(0xD0);
        c.op(Opcode::EXIT);
        TestMachine fast, slow;
        start_both(fast, slow, c, k.ref);
        fast.m.frame_base = slow.m.frame_base = 0x2200;
        EXPECT_EQ(run_steps(fast.m, 6), 6u);
        EXPECT_EQ(run_single_steps(slow.m, 6), 6u);
        expect_same_machine(fast.m, slow.m);
        const uint8_t kind = fast.m.decoded[CODE_START & IMAGE_MASK];
        EXPECT_EQ(kind >= KIND_FIRST_PLAIN, k.plain);
        EXPECT_GE(kind, KIND_FIRST_FUSED);
    }
}

// a[i] = 7 on a byte array runs plain unless the load of i wraps; the element may lie
// in the stack ring.
TEST(FastPath, PlainByteElementStores) {
    struct Case {
        uint16_t index_at;
        uint16_t array;
        bool plain;
    };
    const Case cases[] = {{0x2000, 0x2100, true}, {0xFFFC, 0x7610, true}, {0xFFFE, 0x2100, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index_at);
        Code c;
        c.op(Opcode::LOAD_DWORD).u16(k.index_at).op(Opcode::REF_BYTE_IDX).u16(k.array);
        c.op(Opcode::PUSH_BYTE).byte(7).op(Opcode::STORE).sys(0xD0);
        c.op(Opcode::EXIT);
        TestMachine fast, slow;
        start_both(fast, slow, c, k.index_at);
        for (TestMachine* t : {&fast, &slow}) write32(t->m, k.index_at, 3);
        EXPECT_EQ(run_steps(fast.m, 5), 5u);
        EXPECT_EQ(run_single_steps(slow.m, 5), 5u);
        expect_same_machine(fast.m, slow.m);
        EXPECT_EQ(fast.m.memory[uint16_t(k.array + 3)], 7u);
        EXPECT_EQ(fast.m.decoded[CODE_START & IMAGE_MASK] >= KIND_FIRST_PLAIN, k.plain);
    }
}

// A new program in the same image offsets is decoded afresh.
TEST(FastPath, ANewProgramForgetsTheOldDecoding) {
    Code first, second;
    first.op(Opcode::LOAD_DWORD).u16(0x2000).op(Opcode::LT_IMM).u16(5);
    first.op(Opcode::SET_CONDITION).op(Opcode::JUMP_IF_NONZERO).u24(CODE_START + 11); // the EXIT
    first.op(Opcode::EXIT);
    second.op(Opcode::PUSH_BYTE).byte(9).op(Opcode::PUSH_BYTE).byte(4).op(Opcode::SUB);
    second.op(Opcode::EXIT);
    TestMachine t;
    t.start(first);
    EXPECT_EQ(run_steps(t.m, 100), 5u);
    EXPECT_EQ(t.m.pc, CODE_START + 12);
    t.start(second);
    EXPECT_EQ(run_steps(t.m, 100), 4u);
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.slot(), 5u);
}

} // namespace
} // namespace orv
