#include "midi/CAlsaMidiInput.h"
#include "midi/SteadyTime.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>

namespace {

constexpr const char* kClientName = "Dulcora In";
constexpr const char* kPortName = "MIDI In";
constexpr int kQueueCapacity = 8192;
// How often a port without a watch is looked for: as often as the input pump checks.
constexpr int64_t kLookIntervalNs = 1'000'000'000;

void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

// RtMidi writes to stderr before it throws for a missing sequencer; the device node tells
// first, quietly.
std::unique_ptr<RtMidiIn> MakeClient() {
    std::error_code error;
    if (!std::filesystem::exists("/dev/snd/seq", error)) {
        return nullptr;
    }
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
        if (in->getCurrentApi() != RtMidi::LINUX_ALSA) {
            return nullptr;
        }
        in->setErrorCallback(IgnoreError);
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

// "client:port 20:0" becomes "client:port".
std::string WithoutNumbers(const std::string& name) {
    static const std::regex numbers(R"( \d+:\d+$)");
    return std::regex_replace(name, numbers, "");
}

} // namespace

std::vector<std::string> CAlsaMidiInput::ListPorts() {
    std::vector<std::string> names;
    if (auto in = MakeClient()) {
        const unsigned int count = in->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            names.push_back(WithoutNumbers(in->getPortName(i)));
        }
    }
    return names;
}

std::unique_ptr<CAlsaMidiInput> CAlsaMidiInput::Open(const std::string& name, int wakeDescriptor) {
    auto in = MakeClient();
    if (!in) {
        return nullptr;
    }
    // Without the announcements (the sequencer may refuse them) the port still opens, and is
    // looked for now and then instead.
    auto watch = CAlsaPortWatch::Open();
    const unsigned int count = in->getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        if (WithoutNumbers(in->getPortName(i)) != name) {
            continue;
        }
        // Timing clock and active sensing arrive many times a second and are never played.
        in->ignoreTypes(true, true, true);
        std::unique_ptr<CAlsaMidiInput> input(
            new CAlsaMidiInput(std::move(in), std::move(watch), name, wakeDescriptor));
        input->m_pIn->setCallback(OnMessage, input.get());
        input->m_pIn->openPort(i, kPortName);
        if (!input->m_pIn->isPortOpen()) {
            return nullptr;
        }
        return input;
    }
    return nullptr;
}

CAlsaMidiInput::CAlsaMidiInput(std::unique_ptr<RtMidiIn> in, std::unique_ptr<CAlsaPortWatch> watch,
                               std::string name, int wakeDescriptor)
    : m_pIn(std::move(in)), m_pWatch(std::move(watch)), m_name(std::move(name)),
      m_queue(kQueueCapacity, wakeDescriptor), m_nLastLook(SteadyNanoseconds()) {}

CAlsaMidiInput::~CAlsaMidiInput() {
    // Stops RtMidi's thread before the queue goes.
    m_pIn->closePort();
    m_pIn->cancelCallback();
}

void CAlsaMidiInput::OnMessage(double, std::vector<unsigned char>* bytes, void* self) {
    if (bytes->empty() || bytes->size() > 3 || (*bytes)[0] < 0x80 || (*bytes)[0] >= 0xF0) {
        return;
    }
    auto& input = *static_cast<CAlsaMidiInput*>(self);
    MidiInputMessage message;
    message.counter = SteadyNanoseconds();
    message.size = static_cast<uint8_t>(bytes->size());
    std::copy(bytes->begin(), bytes->end(), message.bytes.begin());
    input.m_queue.Push(message);
    input.m_queue.Wake();
}

bool CAlsaMidiInput::Read(MidiInputMessage& message) {
    return m_queue.Pop(message);
}

bool CAlsaMidiInput::IsLost() {
    if (m_bLost) {
        return true;
    }
    std::vector<std::string> ports;
    if (m_pWatch) {
        if (!m_pWatch->TakeChanges()) {
            return false;
        }
        ports = m_pWatch->ListPorts();
    } else {
        // Asked at every message too: a client is made for the look only once a check's time.
        const int64_t now = SteadyNanoseconds();
        if (now - m_nLastLook < kLookIntervalNs) {
            return false;
        }
        m_nLastLook = now;
        ports = ListPorts();
    }
    m_bLost = std::find(ports.begin(), ports.end(), m_name) == ports.end();
    return m_bLost;
}
