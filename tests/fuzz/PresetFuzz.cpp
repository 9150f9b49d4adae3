// libFuzzer target for the preset file reader: every input is a preset file's bytes, read the
// way an import reads them (file bytes to text, then the preset JSON). A hang, crash or
// sanitizer report is a fault, and so is a record that does not come back equal through a
// save and a reload.
#include "CorvanePresetManager.h"
#include "UntrustedText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    using corvane::PresetManager;
    constexpr auto maxBytes = static_cast<size_t>(PresetManager::kMaxPresetBytes);
    if (size > maxBytes)
        return 0; // refused unread, as loadFromFile does

    corvane::PresetData record;
    if (!PresetManager::deserializeFromJson(corvane::untrusted::textOfFileBytes(data, size), record))
        return 0;

    // Saved as saveToFile saves it, which refuses a file over the size limit and writes the
    // text as UTF-8, and read back from those bytes as a load reads them.
    const auto saved = PresetManager::serializeToJson(record);
    const auto numBytes = saved.getNumBytesAsUTF8();
    if (numBytes > maxBytes)
        return 0;
    corvane::PresetData reloaded;
    if (!PresetManager::deserializeFromJson(corvane::untrusted::textOfFileBytes(saved.toRawUTF8(), numBytes), reloaded)
        || reloaded != record)
        __builtin_trap();
    return 0;
}
