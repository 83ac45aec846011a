#pragma once

#include "display/CDulcoraWnd.h"
#include "display/CMidiDatWnd.h"
#include "framework/CQtMessagePump.h"
#include "midi/CMidiIn.h"
#include "midi/CMidiOut.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/CSteadyClock.h"
#include "view/CDeviceRecovery.h"
#include "view/CMidiInputPath.h"
#include "view/CMidiInputPump.h"
#include "view/CPerformance.h"
#include "view/CSoundFontStatus.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class CSettings;
class CUpDownCtrl;
class IMidiInputSystem;
class IMidiSystem;
class QComboBox;
class QKeyEvent;
class QPushButton;
class QSlider;

/// The performance view: the form with the status display, the control panel and the keyboard.
/// It owns the MIDI output and the recorder, intercepts every key bound for the main window,
/// and carries the transport, file, settings and bank select commands.
class CDulcoraView : public QWidget {
    Q_OBJECT

public:
    /// Without `inputSystem` the MIDI input lists no port.
    CDulcoraView(CSettings& settings, IMidiSystem& midiSystem, QWidget* parent,
                 IMidiInputSystem* inputSystem = nullptr);
    ~CDulcoraView() override;

    /// Opens the device named by the settings, sends all sixteen channels and fills the panel.
    void OnInitialUpdate();
    /// The window is closing: a running recording or playback returns at once, the pedal comes
    /// up and nothing sounds on.
    void OnDestroy();

    void SendChannelState(int index) { m_performance.SendChannelState(index); }
    /// The controls show channel `index`; its family and program are selected and sent.
    void UpdatePanel(int index);

    void OnOpenTake();
    void OnSaveTake();
    void OnRecord();
    void OnPlay();
    void OnStop();
    /// Makes the phrase last played outside a recording the take, asking first about an
    /// unsaved one.
    void OnTakePhrase();
    /// The panic: every channel's pedal up and its sound off, every key mark cleared. A running
    /// recording or playback goes on.
    void OnAllSoundOff();
    void OnBankSelect();
    void OnSettings();
    /// Shows or hides the PC keys' legends on the keyboard and saves the choice at once.
    void OnShowPcKeys();
    /// The PC keys play through `map` from now on; `id` is remembered as the settings' KeyMap
    /// and saved at once when it changes.
    void UseKeyMap(CKeyMap map, const std::string& id);
    /// The PC keys play through `map` from now on, which the settings do not remember: a map
    /// being edited.
    void TryKeyMap(CKeyMap map);
    /// Names the keys in a style (a `NoteNames` value) and saves the choice at once.
    void OnNoteNames(int style);

    /// Replaces the save dialog (tests): given the initial folder, returns the chosen file or "".
    void SetSaveFileChooser(std::function<QString(const QString& folder)> chooser);
    /// Replaces the open dialog (tests): given the initial folder, returns the chosen file or "".
    void SetOpenFileChooser(std::function<QString(const QString& folder)> chooser);

    CMidiOut& MidiOut() { return m_midiOut; }
    CMidiSequencer& Sequencer() { return m_sequencer; }
    CDulcoraWnd& Keyboard() { return m_keyboard; }
    CMidiDatWnd& Display() { return m_display; }
    const CPerformance& Performance() const { return m_performance; }
    CMidiInputPump& MidiInput() { return m_inputPump; }
    CMidiInputPath& InputPath() { return m_inputPath; }

signals:
    /// The device's failure as a text short enough for the status bar and in whole, or "" once
    /// a device is open.
    void deviceStatusChanged(const QString& text, const QString& whole);
    /// The settings sheet's help button.
    void helpRequested();
    /// A recording or playback begins (true) or has ended (false).
    void transportChanged(bool running);
    /// The PC manuals now lie `octaves` octaves from their first keys.
    void octaveShiftChanged(int octaves);
    /// The current channel's velocity or the sustain pedal has changed.
    void playingStateChanged();
    /// A phrase played outside a recording has come to be kept, or is no longer.
    void phraseKeptChanged();
    /// The split or the layer has been turned on, off or changed.
    void routingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePanel();
    bool OnKey(QKeyEvent& event);
    void OnOctaveShift(int octaves);
    void SaveSettings();
    /// Takes the split or the layer of the settings: the notes and the keyboard's mark follow.
    void FollowRouting();
    /// The keys that play beside the notes: the pedal, the panic and the velocity steps.
    bool OnPlayingKeyDown(const QKeyEvent& event);
    void ReportDeviceStatus();
    // Every channel's state, as the device wants it once open: at start-up and on a return.
    void SendDeviceState();
    // A device still opening is looked at until it has opened or failed; its status is told then.
    void WatchOpening();
    void OnSelChangeFamily();
    void OnSelChangeProgram();
    void OnVScroll(QSlider* slider);
    void OnPitchCenter();
    void OnHScroll(CUpDownCtrl* control);
    QString ChooseSaveFile(const QString& folder);
    QString ChooseOpenFile(const QString& folder);
    // The save dialog and the save; true when the take was written.
    bool SaveTakeAs();
    // True when the take may be replaced: it is saved, or the user saved or discarded it.
    bool ConfirmReplaceTake();

    CSettings& m_settings;
    CMidiOut m_midiOut;
    CSteadyClock m_clock;
    CQtMessagePump m_pump;
    CMidiSequencer m_sequencer;
    CPerformance m_performance;
    CDulcoraWnd m_keyboard;
    CMidiDatWnd m_display;
    std::unique_ptr<IMidiInputSystem> m_pNoInputs;
    IMidiInputSystem& m_inputSystem;
    CMidiIn m_midiIn;
    CMidiInputPath m_inputPath;
    CMidiInputPump m_inputPump;
    CSoundFontStatus m_soundFontStatus;
    CDeviceRecovery m_recovery;
    QSlider* m_sliderVolume = nullptr;
    QSlider* m_sliderPitch = nullptr;
    QComboBox* m_cbFamily = nullptr;
    QComboBox* m_cbProgram = nullptr;
    CUpDownCtrl* m_spinKeyShift = nullptr;
    CUpDownCtrl* m_spinReverb = nullptr;
    CUpDownCtrl* m_spinChorus = nullptr;
    CUpDownCtrl* m_spinPan = nullptr;
    CUpDownCtrl* m_spinChannel = nullptr;
    QPushButton* m_pitchCenter = nullptr;
    QTimer m_openingCheck;
    std::function<QString(const QString&)> m_saveFileChooser;
    std::function<QString(const QString&)> m_openFileChooser;
};
