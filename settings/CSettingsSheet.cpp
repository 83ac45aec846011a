/*
 * Passes the shared settings and live objects to the three pages, then adds the pages in tab
 * order: General, Recording, Keyboard. exec() then blocks until the user closes the modal sheet.
 */
#include "settings/CSettingsSheet.h"

#include "framework/DialogFonts.h"

CSettingsSheet::CSettingsSheet(CSettings& settings, CMidiOut& midiOut, CMidiDatWnd& display,
                               CDulcoraWnd& keyboard, std::function<void()> onHelp, QWidget* parent)
    : m_sheet(QStringLiteral("設定"), parent), m_generalPage(settings, display, midiOut),
      m_recordingPage(settings), m_keyboardPage(settings, keyboard) {
    m_sheet.setFont(DialogFonts::PGothic());
    m_sheet.AddPage(m_generalPage);
    m_sheet.AddPage(m_recordingPage);
    m_sheet.AddPage(m_keyboardPage);
    m_sheet.SetHelpCallback(std::move(onHelp));
}

int CSettingsSheet::exec() {
    return m_sheet.exec();
}
