#include "midi/CPendingPort.h"

#include <chrono>

namespace {

// The start-up state and a burst of keys fit many times over; beyond it sending waits for the
// opening rather than drop a message.
constexpr std::size_t kMaxWaiting = 4096;

} // namespace

CPendingPort::CPendingPort(std::future<std::unique_ptr<IMidiPort>> opening)
    : m_opening(std::move(opening)) {}

CPendingPort::~CPendingPort() {
    Settle(true);
}

void CPendingPort::Settle(bool wait) {
    if (!m_opening.valid() ||
        (!wait && m_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready)) {
        return;
    }
    m_pPort = m_opening.get();
    for (const Waiting& message : m_waiting) {
        Send(message);
    }
    m_waiting.clear();
    m_waiting.shrink_to_fit();
}

void CPendingPort::Send(const Waiting& message) {
    if (!m_pPort) {
        return;
    }
    if (message.timed) {
        m_pPort->SendShortMsgAt(message.word, message.due);
    } else {
        m_pPort->SendShortMsg(message.word);
    }
}

void CPendingPort::SendShortMsg(uint32_t word) {
    Settle(m_waiting.size() >= kMaxWaiting);
    if (m_opening.valid()) {
        m_waiting.push_back({word, 0, false});
    } else {
        Send({word, 0, false});
    }
}

void CPendingPort::SendShortMsgAt(uint32_t word, int64_t due) {
    Settle(m_waiting.size() >= kMaxWaiting);
    if (m_opening.valid()) {
        m_waiting.push_back({word, due, true});
    } else {
        Send({word, due, true});
    }
}

void CPendingPort::Reset() {
    Settle(true);
    if (m_pPort) {
        m_pPort->Reset();
    }
}

int64_t CPendingPort::LookAhead() const {
    return !m_opening.valid() && m_pPort ? m_pPort->LookAhead() : 0;
}

void CPendingPort::WithdrawPending() {
    Settle(true);
    if (m_pPort) {
        m_pPort->WithdrawPending();
    }
}

IMidiPort::State CPendingPort::GetState() {
    Settle(false);
    if (m_opening.valid()) {
        return State::kOpening;
    }
    return m_pPort ? m_pPort->GetState() : State::kFailed;
}

ISoundFontPlayer* CPendingPort::SoundFontPlayer() {
    Settle(false);
    return m_pPort ? m_pPort->SoundFontPlayer() : nullptr;
}
