#pragma once

#include "settings/CSettings.h"

#include <future>
#include <memory>

class CEarlySystemMidi;
class CMainFrame;
class IMidiInputSystem;
class IMidiSystem;

/// The application object: owns the settings record for the whole run, the machine's MIDI
/// outputs and inputs and the main window.
class CDulcoraApp {
public:
    CDulcoraApp();
    ~CDulcoraApp();
    CDulcoraApp(const CDulcoraApp&) = delete;
    CDulcoraApp& operator=(const CDulcoraApp&) = delete;

    /// Starts listing the MIDI outputs and opening the device of the settings beside the start
    /// of Qt and of the window.
    void StartMidi();
    /// Creates and shows the main window; false ends the program at once.
    bool InitInstance();
    /// Destroys the main window and the MIDI outputs while the application still exists.
    void ExitInstance();
    /// Shows the version dialog.
    void OnAppAbout();

    CMainFrame* MainFrame() const { return m_pMainWnd.get(); }

    /// Loaded at static construction from dulcora.ini in the directory Dulcora was started from.
    CSettings g_settings;

private:
    std::future<std::unique_ptr<CEarlySystemMidi>> m_midiStarting;
    std::unique_ptr<IMidiSystem> m_pMidiSystem;
    std::unique_ptr<IMidiInputSystem> m_pMidiInputSystem;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CDulcoraApp theApp;
