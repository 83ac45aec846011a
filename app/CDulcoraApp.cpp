/*
 * Carries the program from start to end around one global object: the MIDI outputs come out of a
 * future that may have been started early, and the main window is built upon them.
 */
#include "app/CDulcoraApp.h"

#include "app/CAboutDlg.h"
#include "app/CEarlySystemMidi.h"
#include "app/CMainFrame.h"
#include "midi/CSystemMidiInput.h"

CDulcoraApp theApp;

CDulcoraApp::CDulcoraApp() = default;

// Defaulted here because the header only declares the classes its unique_ptr members delete.
CDulcoraApp::~CDulcoraApp() = default;

void CDulcoraApp::StartMidi() {
    // The view opens Device 0 as the built-in synthesizer and n as port n - 1; below 0 is none.
    const int device = g_settings.Device;
    m_midiStarting =
        CEarlySystemMidi::Start(device >= 0 ? std::optional<int>(device - 1) : std::nullopt,
                                g_settings.SoundFont, g_settings.AudioDriver);
}

bool CDulcoraApp::InitInstance() {
    if (!m_midiStarting.valid()) {
        StartMidi();
    }
    m_pMidiInputSystem = std::make_unique<CSystemMidiInput>();
    // Waits until the ports are listed and leaves the future invalid.
    m_pMidiSystem = m_midiStarting.get();
    m_pMainWnd =
        std::make_unique<CMainFrame>(g_settings, *m_pMidiSystem, nullptr, m_pMidiInputSystem.get());
    m_pMainWnd->show();
    return true;
}

void CDulcoraApp::ExitInstance() {
    // The window was given both systems without owning them, so it goes first.
    m_pMainWnd.reset();
    m_pMidiInputSystem.reset();
    m_pMidiSystem.reset();
}

void CDulcoraApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd.get());
    dialog.exec();
}
