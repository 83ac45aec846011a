/*
 * Stands in for a port while a future delivers it, recording calls and replaying them in order.
 * Sending methods go through Pass, which either records the call or forwards it; state queries
 * first let Settle pick up a finished opening. The future doubles as the state: it is valid until
 * Settle has taken its result.
 */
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
    // get() leaves the future invalid, so this part runs once. A null result means the opening
    // failed, and Send then discards what waited.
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
    switch (message.kind) {
    case Kind::kNow:
        m_pPort->SendShortMsg(message.word);
        break;
    case Kind::kTimed:
        m_pPort->SendShortMsgAt(message.word, message.due);
        break;
    case Kind::kReset:
        m_pPort->Reset();
        break;
    case Kind::kWithdrawal:
        m_pPort->WithdrawPending();
        break;
    }
}

void CPendingPort::Pass(const Waiting& message) {
    // With 4096 messages waiting, this blocks until the opening ends. Settling first also keeps
    // the order: older messages reach the port before this one.
    Settle(m_waiting.size() >= kMaxWaiting);
    if (m_opening.valid()) {
        m_waiting.push_back(message);
    } else {
        Send(message);
    }
}

void CPendingPort::SendShortMsg(uint32_t word) {
    Pass({Kind::kNow, word, 0});
}

void CPendingPort::SendShortMsgAt(uint32_t word, int64_t due) {
    Pass({Kind::kTimed, word, due});
}

void CPendingPort::Reset() {
    Pass({Kind::kReset, 0, 0});
}

int64_t CPendingPort::LookAhead() const {
    // Being const, this cannot settle: the answer stays 0 after the opening has ended until
    // another call takes the port.
    return !m_opening.valid() && m_pPort ? m_pPort->LookAhead() : 0;
}

void CPendingPort::WithdrawPending() {
    Pass({Kind::kWithdrawal, 0, 0});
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

int CPendingPort::GetReturnCount() {
    Settle(false);
    return m_pPort ? m_pPort->GetReturnCount() : 0;
}

std::string CPendingPort::AwayNotice() {
    Settle(false);
    return m_pPort ? m_pPort->AwayNotice() : std::string();
}

std::string CPendingPort::ReturnNotice() {
    Settle(false);
    return m_pPort ? m_pPort->ReturnNotice() : std::string();
}
