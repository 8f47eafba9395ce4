// The steps of the page's machines, one at a time. The batch interpreter's threaded
// dispatch (run_steps) gives wrong results when compiled to WebAssembly by this
// Emscripten (step counts and the program's course differ from the native build),
// while the single step agrees, so the page's host loops take their batches through
// this runner, which calls step until the batch would have ended.
#pragma once

#include "vm/machine.h"
#include "vm/step.h"

namespace orv::web {

class SingleStepRunner final : public StepRunner {
public:
    uint64_t run(Machine& m, uint64_t max_steps) override {
        uint64_t done = 0;
        while (done < max_steps) {
            step(m);
            ++done;
            if (!m.running || m.paused || m.delay_count != 0 || m.waiting_for_key) break;
        }
        return done;
    }
};

} // namespace orv::web
