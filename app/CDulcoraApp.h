#pragma once

#include "settings/CSettings.h"

#include <memory>

class QMainWindow;

/// The application object: owns the settings record for the whole run and starts the windows.
class CDulcoraApp {
public:
    CDulcoraApp();
    ~CDulcoraApp();
    CDulcoraApp(const CDulcoraApp&) = delete;
    CDulcoraApp& operator=(const CDulcoraApp&) = delete;

    /// Creates and shows the main window; false ends the program at once.
    bool InitInstance();

    /// Loaded at static construction from dulcora.ini in the directory Dulcora was started from.
    CSettings g_settings;

private:
    std::unique_ptr<QMainWindow> m_pMainWnd;
};

extern CDulcoraApp theApp;
