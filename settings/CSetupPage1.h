#pragma once

#include "framework/CPropertyPage.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class CMidiDatWnd;
class CMidiInputPump;
class CMidiOut;
class CSettings;
class CSoundFontChange;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

/// The General page of the settings sheet: the display's backlight colour, the folder the save
/// dialog opens in, the MIDI output device, the MIDI input, and the built-in synthesizer's
/// SoundFont and audio output.
class CSetupPage1 : public CPropertyPage {
    Q_OBJECT

public:
    /// Asks the user for a colour (COLORREF, 0x00BBGGRR), starting from `initial`; nothing
    /// when cancelled.
    using ColorChooser = std::function<std::optional<uint32_t>(QWidget* owner, uint32_t initial)>;
    /// Asks the user for a folder: 1 with the path in `out`, 2 when cancelled.
    using FolderBrowser = std::function<int(QWidget* owner, const QString& initialPath,
                                            const QString& title, QString& out)>;

    /// Asks the user for a SoundFont file, starting in the folder of `initial`; empty when
    /// cancelled.
    using FileChooser = std::function<QString(QWidget* owner, const QString& initial)>;

    CSetupPage1(CSettings& settings, CMidiDatWnd& display, CMidiOut& midiOut,
                QWidget* parent = nullptr);

    /// Where a chosen SoundFont is loaded while the synthesizer plays on; without it a new
    /// SoundFont waits for the synthesizer's next opening.
    void SetSoundFontChange(CSoundFontChange& change) { m_pSoundFontChange = &change; }
    /// The folders whose SoundFonts the page lists (tests); the system's and the user's
    /// otherwise.
    void SetSoundFontFolders(std::vector<std::filesystem::path> folders) {
        m_soundFontFolders = std::move(folders);
    }
    void SetSoundFontChooser(FileChooser chooser) { m_chooseSoundFont = std::move(chooser); }

    /// The MIDI input the page lists and opens; without it the page offers "なし" alone.
    void SetMidiInput(CMidiInputPump& input) { m_pMidiInput = &input; }

    void OnInitDialog() override;
    bool OnApply() override;

    /// Replace the Qt colour dialog and folder browser (tests).
    void SetColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }
    void SetFolderBrowser(FolderBrowser browser) { m_browseForFolder = std::move(browser); }

    /// "R:%3d G:%3d B:%3d" of the colour's red, green and blue bytes.
    static QString ColorLabel(uint32_t color);

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnBacklight();
    void OnColorBrowse();
    void OnFolderBrowse();
    void OnChanged();
    void OnSoundFontBrowse();
    void FillSoundFonts();
    // Selects the entry of `path`, adding one for a file that is not installed.
    void SelectSoundFont(const QString& path);

    CSettings& m_settings;
    CMidiDatWnd& m_pDisplay;
    CMidiOut& m_pMidiOut;
    int m_nBacklight = 0;
    QString m_strColor;
    uint32_t m_crColor = 0xFFFFFF;
    QString m_strPath;
    QButtonGroup* m_pBacklightGroup;
    QLabel* m_pColorLabel;
    QLineEdit* m_pPathEdit;
    QComboBox* m_cbDevice;
    QComboBox* m_cbInput;
    CMidiInputPump* m_pMidiInput = nullptr;
    ColorChooser m_chooseColor;
    FolderBrowser m_browseForFolder;
    QComboBox* m_cbSoundFont;
    QComboBox* m_cbAudioDriver;
    CSoundFontChange* m_pSoundFontChange = nullptr;
    std::vector<std::filesystem::path> m_soundFontFolders;
    FileChooser m_chooseSoundFont;
};
