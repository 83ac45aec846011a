#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CMidiOut;
class CMidiSequencer;
class CSettings;
class CTakeRenderer;
class QProgressDialog;
class QWidget;

/// The File menu's audio export: asks for a WAV or FLAC file and its bit depth, renders the take
/// on a thread of its own behind a progress dialog whose 中止 cancels it, and tells how it
/// ended. The window goes on playing meanwhile: the dialog is not modal, and the export plays
/// the take on a synthesizer of its own with the SoundFont that the built-in one finds.
class CAudioExport : public QObject {
    Q_OBJECT

public:
    /// The file chosen and its bit depth (16 or 24); an empty path when cancelled.
    struct Choice {
        QString path;
        int bits = 16;
    };

    CAudioExport(CSettings& settings, CMidiSequencer& sequencer, CMidiOut& midiOut,
                 QWidget* window);
    /// A running export is cancelled and waited for: it leaves no file.
    ~CAudioExport() override;
    CAudioExport(const CAudioExport&) = delete;
    CAudioExport& operator=(const CAudioExport&) = delete;

    /// A take with entries, nothing recording or playing and no export running.
    bool CanExport() const;
    bool IsRunning() const { return m_worker.joinable(); }
    /// Asks for the file and starts the export; does nothing when CanExport is false.
    void OnExport();

    /// Replaces the save dialog (tests): given the initial folder, returns the choice.
    void SetFileChooser(std::function<Choice(const QString& folder)> chooser);
    /// The progress dialog of the running export, nullptr without one.
    QProgressDialog* ProgressDialog() const { return m_pProgress; }

signals:
    /// An export has started (true) or ended (false).
    void runningChanged(bool running);

private:
    Choice ChooseFile(const QString& folder);
    void ShowProgress();
    void OnFinished();

    CSettings& m_settings;
    CMidiSequencer& m_sequencer;
    CMidiOut& m_midiOut;
    QWidget* m_pWindow;
    std::function<Choice(const QString&)> m_fileChooser;
    std::unique_ptr<CTakeRenderer> m_pRenderer;
    QProgressDialog* m_pProgress = nullptr;
    QTimer m_progressTimer;
    QString m_strPath;
    std::thread m_worker;
    std::atomic<bool> m_bCancel{false};
    std::atomic<int64_t> m_nDone{0};
    std::atomic<int64_t> m_nTotal{1};
    // Written by the worker before it hands the end over to this object's thread.
    bool m_bOk = false;
    std::string m_strReason;
    std::string m_strNotice;
};
