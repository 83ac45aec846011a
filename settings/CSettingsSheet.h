#pragma once

#include "framework/CPropertySheet.h"
#include "settings/CSetupPage1.h"
#include "settings/CSetupPage2.h"
#include "settings/CSetupPage3.h"

#include <functional>

class CDulcoraWnd;
class CMidiDatWnd;
class CMidiOut;
class CSettings;

/// The settings sheet "設定" with its General, Recording and Keyboard pages, built anew for
/// each opening. Applied pages write the settings and update the live objects; saving the
/// settings file and re-sending the channel after the sheet has closed are the caller's.
class CSettingsSheet {
public:
    /// `onHelp` runs for the sheet's ヘルプ button.
    CSettingsSheet(CSettings& settings, CMidiOut& midiOut, CMidiDatWnd& display,
                   CDulcoraWnd& keyboard, std::function<void()> onHelp, QWidget* parent);

    /// Runs the sheet modally on its first page; the dialog's result.
    int exec();

    CPropertySheet& Sheet() { return m_sheet; }
    CSetupPage1& GeneralPage() { return m_generalPage; }
    CSetupPage2& RecordingPage() { return m_recordingPage; }
    CSetupPage3& KeyboardPage() { return m_keyboardPage; }

private:
    // Declared after the sheet, so the pages leave it before it goes.
    CPropertySheet m_sheet;
    CSetupPage1 m_generalPage;
    CSetupPage2 m_recordingPage;
    CSetupPage3 m_keyboardPage;
};
