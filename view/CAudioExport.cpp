/*
 * Writes the sequencer's take to an audio file on a worker thread while the window stays in use.
 * OnExport gathers what the worker needs, shows the progress dialog and starts the thread; the
 * worker reports through atomics, which a timer turns into the bar and its label. At the end the
 * worker queues OnFinished, which joins the thread before it reads the result. A joinable m_worker
 * is what counts as a running export.
 */
#include "view/CAudioExport.h"

#include "midi/CMidiOut.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/CTakeRenderer.h"
#include "settings/CSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStringList>

#include <algorithm>

namespace {

// The name filters of the save dialog, each with the bit depth it chooses.
struct Filter {
    // FilterOf finds the row again by this text, so it has to differ in every row; the suffix
    // alone does not tell 16 from 24 bits.
    const char* text;
    const char* suffix;
    int bits;
};
// The first row is the default: the dialog starts with its suffix, and FilterOf falls back to it
// for a text it does not know.
constexpr Filter kFilters[] = {{"WAV 16 ビット (*.wav)", "wav", 16},
                               {"WAV 24 ビット (*.wav)", "wav", 24},
                               {"FLAC 16 ビット (*.flac)", "flac", 16},
                               {"FLAC 24 ビット (*.flac)", "flac", 24}};

constexpr int kProgressIntervalMs = 100;

const Filter& FilterOf(const QString& text) {
    for (const Filter& filter : kFilters) {
        if (text == QString::fromUtf8(filter.text)) {
            return filter;
        }
    }
    return kFilters[0];
}

// Minutes, seconds and tenths of the take's time.
QString TimeText(int64_t frames) {
    // 75.3 seconds give 753 tenths: 753 / 600 = 1 minute, 75 % 60 = 15 seconds and 3 tenths, shown
    // as 1:15.3.
    const int64_t tenths = frames * 10 / CTakeRenderer::kSampleRate;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

} // namespace

CAudioExport::CAudioExport(CSettings& settings, CMidiSequencer& sequencer, CMidiOut& midiOut,
                           QWidget* window)
    : QObject(window), m_settings(settings), m_sequencer(sequencer), m_midiOut(midiOut),
      m_pWindow(window) {
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CAudioExport::ShowProgress);
}

CAudioExport::~CAudioExport() {
    if (m_worker.joinable()) {
        // Set before the join, so that the wait can be short. The join must come before the
        // members go: the worker uses them, and destroying a joinable std::thread ends the
        // program.
        m_bCancel = true;
        m_worker.join();
    }
}

bool CAudioExport::CanExport() const {
    // IsRunning stays true after the worker's function has returned, until OnFinished has joined
    // it.
    return !IsRunning() && m_settings.seqState == SEQ_IDLE && !m_sequencer.IsRunning() &&
           m_sequencer.HasTake() && m_sequencer.GetTakeLength() > 0;
}

void CAudioExport::SetFileChooser(std::function<Choice(const QString&)> chooser) {
    m_fileChooser = std::move(chooser);
}

CAudioExport::Choice CAudioExport::ChooseFile(const QString& folder) {
    if (m_fileChooser) {
        return m_fileChooser(folder);
    }
    QFileDialog dialog(m_pWindow, QStringLiteral("音声ファイルに書き出す"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const Filter& filter : kFilters) {
        filters << QString::fromUtf8(filter.text);
    }
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromUtf8(kFilters[0].suffix));
    // The dialog adds its suffix to a name typed without one, so the suffix follows the filter:
    // with a FLAC filter "take" becomes "take.flac".
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& text) {
        dialog.setDefaultSuffix(QString::fromUtf8(FilterOf(text).suffix));
    });
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return {dialog.selectedFiles().constFirst(), FilterOf(dialog.selectedNameFilter()).bits};
}

void CAudioExport::OnExport() {
    if (!CanExport()) {
        return;
    }
    const Choice choice = ChooseFile(QString::fromStdString(m_settings.Path));
    // The dialog ran an event loop: a recording may have begun meanwhile.
    if (choice.path.isEmpty() || !CanExport()) {
        return;
    }
    m_strPath = QDir::toNativeSeparators(choice.path);
    // The take as it is now: what is recorded meanwhile does not change the file.
    m_pRenderer = std::make_unique<CTakeRenderer>(
        m_sequencer.GetEvents(), m_sequencer.GetTakeLength(), CRecordSettings::From(m_settings));
    // Cleared before the thread starts: a flag left over from a cancelled export would cancel this
    // one too.
    m_bCancel = false;
    m_nDone = 0;
    // A first estimate; the worker's progress reports replace it with their own total.
    m_nTotal = m_pRenderer->LastFrame() + CTakeRenderer::kMaxTailFrames;

    m_pProgress = new QProgressDialog(m_pWindow);
    m_pProgress->setWindowTitle(QStringLiteral("書き出し中"));
    m_pProgress->setCancelButtonText(QStringLiteral("中止"));
    m_pProgress->setRange(0, 100);
    // Otherwise the dialog would reset and hide itself at 100, while the worker may still be busy;
    // OnFinished removes it.
    m_pProgress->setAutoClose(false);
    m_pProgress->setAutoReset(false);
    m_pProgress->setMinimumDuration(0);
    // The keyboard stays playable while the file is written.
    m_pProgress->setWindowModality(Qt::NonModal);
    connect(m_pProgress, &QProgressDialog::canceled, this, [this] { m_bCancel = true; });
    ShowProgress();
    m_pProgress->show();
    m_progressTimer.start();

    const std::string path = m_strPath.toStdString();
    const int bits = choice.bits;
    // The SoundFont that sounds; with another output, the one the synthesizer would load.
    std::string soundFont = m_midiOut.GetSoundFont();
    if (soundFont.empty()) {
        soundFont = m_settings.SoundFont;
    }
    m_worker = std::thread([this, path, bits, soundFont] {
        const SaveResult result = m_pRenderer->Write(path, bits, soundFont, m_bCancel,
                                                     [this](int64_t done, int64_t total) {
                                                         m_nTotal = total;
                                                         m_nDone = done;
                                                     });
        m_bOk = result.ok;
        m_strReason = result.reason;
        m_strNotice = result.notice;
        // Queued, because OnFinished must run on this object's thread: a thread cannot join
        // itself.
        QMetaObject::invokeMethod(this, &CAudioExport::OnFinished, Qt::QueuedConnection);
    });
    emit runningChanged(true);
}

void CAudioExport::ShowProgress() {
    if (m_pProgress == nullptr || m_bCancel) {
        return;
    }
    const int64_t total = std::max<int64_t>(1, m_nTotal.load());
    // The two atomics are read one after the other, so this count may be newer than the total; the
    // clamp keeps the bar within 100.
    const int64_t done = std::min(m_nDone.load(), total);
    m_pProgress->setValue(static_cast<int>(done * 100 / total));
    // The time stops at the take's last frame, while the bar goes on through the tail.
    m_pProgress->setLabelText(
        QStringLiteral("音声ファイルに書き出しています。\n%1\n\n録音データの %2 / %3")
            .arg(m_strPath, TimeText(std::min(done, m_pRenderer->LastFrame())),
                 TimeText(m_pRenderer->LastFrame())));
}

void CAudioExport::OnFinished() {
    // After the join the worker's result fields can be read without a lock, and IsRunning is false
    // by the time runningChanged(false) goes out.
    m_worker.join();
    m_progressTimer.stop();
    const bool cancelled = m_bCancel.load();
    m_pProgress->deleteLater();
    m_pProgress = nullptr;
    m_pRenderer.reset();
    emit runningChanged(false);
    // Success is tested before the cancel: a cancel that came too late still reports the written
    // file, and one that took effect ends without a message.
    if (m_bOk) {
        if (auto* frame = qobject_cast<QMainWindow*>(m_pWindow)) {
            QString text = QStringLiteral("音声ファイルに書き出しました: %1").arg(m_strPath);
            if (!m_strNotice.empty()) {
                text += QLatin1Char(' ') + QString::fromStdString(m_strNotice);
            }
            frame->statusBar()->showMessage(text, 5000);
        }
    } else if (!cancelled) {
        QMessageBox::warning(m_pWindow, QStringLiteral("Dulcora"),
                             QStringLiteral("音声ファイルに書き出せませんでした。\n%1\n\n%2")
                                 .arg(m_strPath, QString::fromStdString(m_strReason)));
    }
}
