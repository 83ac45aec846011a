#pragma once

#include "midi/IMidiInputSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The MIDI input device: lists the readable ports, opens the chosen one by name and hands on
/// what it received. Before an open port is closed, the closing handler lets the notes still
/// held from it end.
class CMidiIn {
public:
    explicit CMidiIn(IMidiInputSystem& system);
    CMidiIn(const CMidiIn&) = delete;
    CMidiIn& operator=(const CMidiIn&) = delete;

    /// The names of the ports there are now.
    std::vector<std::string> ListDevices() { return m_system.ListPorts(); }
    /// Closes the open port and opens `name`; "" opens nothing and succeeds. False when the
    /// port is missing or does not open.
    bool Open(const std::string& name);
    /// Closes the open port, the closing handler first.
    void Close();
    bool IsOpen() const { return m_pInput != nullptr; }
    /// The port open now, or "".
    const std::string& GetOpenName() const { return m_strName; }

    /// Takes the oldest message received; false when none waits or nothing is open.
    bool Read(MidiInputMessage& message);
    /// True when a port is open and has gone.
    bool IsLost();
    /// True when the open port lost messages since the last call, its queue full.
    bool TakeDropped() { return m_pInput && m_pInput->TakeDropped(); }

    /// Keeps a client of each system open to hear of ports that come, while `watching`.
    void Watch(bool watching) { m_system.Watch(watching); }
    /// True when the port wanted may have come since the last call.
    bool TakePortsChanged() { return m_system.TakePortsChanged(); }

    void SetClosingHandler(std::function<void()> handler) { m_onClosing = std::move(handler); }

private:
    IMidiInputSystem& m_system;
    std::unique_ptr<IMidiInput> m_pInput;
    std::string m_strName;
    std::function<void()> m_onClosing;
};
