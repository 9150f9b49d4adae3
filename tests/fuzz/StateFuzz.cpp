// libFuzzer target for the saved-state reader: every input goes to it as a whole blob.
// An accepted blob must give finite values only; a hang, crash or sanitizer report is a
// fault.
#include "StateReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const std::vector<std::string> ids {"a_enable", "a_algo", "a_decay", "b_wet", "spill_tail_ms", "master_level"};
    const auto values = corvane::state::readParameterState(data, size, ids, "Parameters", {256 * 1024, 8});
    if (values)
        for (const auto& value : *values)
            if (value && !std::isfinite(*value))
                __builtin_trap();
    return 0;
}
