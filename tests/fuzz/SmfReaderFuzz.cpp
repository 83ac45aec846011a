// libFuzzer target of the Standard MIDI File reader: any bytes are read without a fault, and a
// file that is read gives a take the player can send.
#include "sequencer/CSmfReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The fastest rate the Recording page allows (Base 480 at Temp 480) gives the largest products.
constexpr int kFastestRate = 480 * 480 / 60;

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CEventList events;
    const CSmfReader::Result result = CSmfReader::Read(
        std::string_view(reinterpret_cast<const char*>(data), size), kFastestRate, events);
    Require(result.error == CSmfReader::Error::kNone ? result.reason.empty()
                                                     : !result.reason.empty());
    if (!result) {
        return 0;
    }
    Require(events.Size() <= CSmfReader::kMaxEvents);
    for (uint32_t i = 0; i < events.Size(); ++i) {
        const SeqEvent& event = events[i];
        // Channel messages only, releases as note-ons, data bytes of seven bits.
        Require(event.status >= 0x90 && event.status < 0xF0);
        Require(event.data1 < 0x80 && event.data2 < 0x80);
    }
    return 0;
}
