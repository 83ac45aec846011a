#include "midi/CSystemMidi.h"

int CSystemMidi::GetPortCount() {
    return 0;
}

std::string CSystemMidi::GetPortName(int) {
    return {};
}

std::unique_ptr<IMidiPort> CSystemMidi::Open(int) {
    return nullptr;
}
