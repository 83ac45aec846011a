#include "app/CDulcoraApp.h"

#include <QMainWindow>

CDulcoraApp theApp;

CDulcoraApp::CDulcoraApp() = default;
CDulcoraApp::~CDulcoraApp() = default;

bool CDulcoraApp::InitInstance() {
    m_pMainWnd = std::make_unique<QMainWindow>();
    m_pMainWnd->setWindowTitle(QStringLiteral("Dulcora"));
    m_pMainWnd->show();
    return true;
}
