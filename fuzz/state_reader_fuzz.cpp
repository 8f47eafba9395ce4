// Fuzz target: a save state read into a machine that runs a small program (which
// draws, prints, waits and keeps a file open). A refused state leaves the machine as
// it was; an accepted one opens no new file, written again and read back gives the
// same bytes, and it runs on without fault and without reaching outside the root.
//
// The first input byte picks what is made right in the rest before it is read, so
// that the fuzzer gets past the checks it cannot satisfy by chance: bit 0 the length
// and checksum fields, bit 1 the program's hash and length.
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/temp_folder.h"
#include "lib/state/state.h"
#include "vm/host.h"
#include "vm/loader.h"
#include "vm/opcodes.h"
#include "vm/step.h"
#include "vm/system_library.h"

namespace {

namespace fs = std::filesystem;

class FuzzHost : public orv::Host {
public:
    uint64_t time_stamp() override { return 0x12345678; }
    orv::LocalTime local_time() override { return {}; }
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The program: opens data.dat for update, then forever writes a byte to it, prints a
// character, draws a point and pauses.
std::vector<uint8_t> program() {
    using orv::Opcode;
    std::vector<uint8_t> p = {'O', 'R', 'V', 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto op = [&p](Opcode code) { p.push_back(uint8_t(code)); };
    const auto u16 = [&p](uint16_t v) {
        p.push_back(uint8_t(v));
        p.push_back(uint8_t(v >> 8));
    };
    op(Opcode::PUSH_BYTE), p.push_back(0), op(Opcode::REF_DWORD_IDX), u16(0x2000);
    op(Opcode::PUSH_STRING), p.insert(p.end(), {'d', 'a', 't', 'a', '.', 'd', 'a', 't', 0});
    op(Opcode::PUSH_STRING), p.insert(p.end(), {'r', 'b', '+', 0});
    p.push_back(0xAE); // FileOpen
    op(Opcode::STORE), p.push_back(0xD0);
    const uint32_t loop = uint32_t(p.size());
    op(Opcode::PUSH_BYTE), p.push_back('x'), op(Opcode::LOAD_DWORD), u16(0x2000);
    p.push_back(0xB7), p.push_back(0xD0);                                         // FilePutByte
    op(Opcode::PUSH_BYTE), p.push_back('A'), p.push_back(0x80);                   // PrintChar
    op(Opcode::PUSH_BYTE), p.push_back(9), op(Opcode::PUSH_BYTE), p.push_back(9); // x, y
    op(Opcode::PUSH_BYTE), p.push_back(2), p.push_back(0x94);                     // DrawPoint
    op(Opcode::PUSH_BYTE), p.push_back(3), p.push_back(0x87);                     // Delay
    op(Opcode::JUMP), p.push_back(uint8_t(loop)), p.push_back(uint8_t(loop >> 8)), p.push_back(0);
    return p;
}

struct Rig {
    std::unique_ptr<orv::Machine> m = std::make_unique<orv::Machine>();
    FuzzHost host;
    std::string outer; // holds the root and nothing else
    std::string root;  // ends with '/'

    Rig() {
        outer = orv::fuzz::temp_folder() + "outer";
        root = outer + "/root/";
        fs::create_directories(root + "sub");
        std::FILE* data = std::fopen((root + "data.dat").c_str(), "wb");
        if (!data) fail("cannot make data.dat");
        std::fputs("0123456789", data);
        std::fclose(data);
        m->host = &host;
        m->files.root_folder = root;
        const std::vector<uint8_t> bytes = program();
        std::memcpy(m->image.data(), bytes.data(), bytes.size());
        m->image_length = uint32_t(bytes.size());
        m->program_loaded = true;
    }

    // The program from its start, run until it has its file open and has paused once.
    void restart() {
        orv::close_all_files(*m);
        orv::start_program(*m);
        for (int i = 0; i < 40 && m->delay_count == 0; ++i) orv::run_steps(*m, 1);
    }

    // Every entry below the folder, as one text.
    static std::string listing(const std::string& folder) {
        std::string names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names += entry.path().string() + "\n";
        return names;
    }
    // The entries of the folder itself.
    static std::string entries(const std::string& folder) {
        std::string names;
        for (const auto& entry : fs::directory_iterator(folder))
            names += entry.path().string() + "\n";
        return names;
    }
};

Rig& rig() {
    static Rig* const made = new Rig;
    return *made;
}

void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Rig& r = rig();
    orv::Machine& m = *r.m;
    r.restart();
    static const std::string outside = Rig::entries(r.outer);
    const std::string below_root = Rig::listing(r.root);

    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 2) && bytes.size() >= 32) {
        const uint64_t hash = orv::state::program_hash(m);
        put32(bytes, 20, uint32_t(hash));
        put32(bytes, 24, uint32_t(hash >> 32));
        put32(bytes, 28, m.image_length);
    }
    if ((data[0] & 1) && bytes.size() >= 20) {
        put32(bytes, 12, uint32_t(bytes.size()));
        put32(bytes, 16, 0);
        put32(bytes, 16, uint32_t(crc32(0L, bytes.data(), uInt(bytes.size()))));
    }

    static std::array<uint8_t, orv::MEMORY_SIZE> memory;
    memory = m.memory;
    const uint32_t pc = m.pc, stack_index = m.stack_index, delay = m.delay_count;
    orv::state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    if (!orv::state::decode_state(bytes, m, clock, error, notes)) {
        if (error.empty()) fail("a refusal without a message");
        if (m.memory != memory || m.pc != pc || m.stack_index != stack_index ||
            m.delay_count != delay || !m.files.slots[0])
            fail("a refused state changed the machine");
        return 0;
    }

    if (Rig::listing(r.root) != below_root) fail("a state made a file");

    // Written again and read back, it is the same state.
    const std::vector<uint8_t> again = orv::state::encode_state(m, clock);
    if (!orv::state::decode_state(again, m, clock, error, notes))
        fail("a state written back is refused");
    if (orv::state::encode_state(m, clock) != again) fail("a state read back differs");

    // It runs on without fault.
    for (int i = 0; i < 200 && m.running && !m.paused; ++i) {
        if (m.delay_count) m.delay_count = 0;
        if (m.waiting_for_key) m.pending_key = 0x80 | 'A';
        orv::run_steps(m, 50);
    }
    orv::close_all_files(m);
    if (Rig::entries(r.outer) != outside) fail("a file appeared outside the root");
    return 0;
}
