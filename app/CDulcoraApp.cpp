#include "app/CDulcoraApp.h"

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "midi/CSystemMidi.h"
#include "midi/CSystemMidiInput.h"

CDulcoraApp theApp;

CDulcoraApp::CDulcoraApp() = default;

CDulcoraApp::~CDulcoraApp() = default;

bool CDulcoraApp::InitInstance() {
    m_pMidiSystem = std::make_unique<CSystemMidi>();
    m_pMidiInputSystem = std::make_unique<CSystemMidiInput>();
    m_pMainWnd =
        std::make_unique<CMainFrame>(g_settings, *m_pMidiSystem, nullptr, m_pMidiInputSystem.get());
    m_pMainWnd->show();
    return true;
}

void CDulcoraApp::ExitInstance() {
    m_pMainWnd.reset();
    m_pMidiInputSystem.reset();
    m_pMidiSystem.reset();
}

void CDulcoraApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd.get());
    dialog.exec();
}
