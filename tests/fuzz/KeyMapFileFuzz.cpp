// libFuzzer target of the key map file reader: any bytes are read without a fault, a refusal
// names its reason, and a map that is read holds only bindings a player can press and writes
// back to the same map.
#include "display/CKeyMapFile.h"
#include "display/XkbKeyNames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool SameBindings(const CKeyMap& a, const CKeyMap& b) {
    return std::equal(a.Bindings().begin(), a.Bindings().end(), b.Bindings().begin(),
                      b.Bindings().end(), [](const CKeyMap::Binding& x, const CKeyMap::Binding& y) {
                          return x.keycode == y.keycode && x.shift == y.shift && x.notes == y.notes;
                      });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CKeyMap map;
    const CKeyMapFile::Result result = CKeyMapFile::Parse(text, "fuzz", map);
    Require(result.ok == result.reason.empty());
    if (!result) {
        Require(result.line >= 0 && static_cast<std::size_t>(result.line) <= size + 1);
        Require(map.IsStandard());
        return 0;
    }
    Require(!map.IsStandard());
    for (const CKeyMap::Binding& binding : map.Bindings()) {
        Require(!XkbKeyNames::NameOf(binding.keycode).empty());
        Require(!binding.notes.empty() && binding.notes.size() <= CKeyMap::kMaxNotes);
        Require(std::is_sorted(binding.notes.begin(), binding.notes.end()));
        Require(binding.notes.front() >= 0 && binding.notes.back() <= 127);
    }
    CKeyMap again;
    Require(static_cast<bool>(CKeyMapFile::Parse(CKeyMapFile::Format(map), "fuzz", again)));
    Require(SameBindings(map, again));
    return 0;
}
