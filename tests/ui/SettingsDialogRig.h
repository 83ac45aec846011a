#pragma once

#include "display/CDulcoraWnd.h"
#include "display/CMidiDatWnd.h"
#include "framework/CDataExchange.h"
#include "midi/CCaptureMidiSystem.h"
#include "midi/CMidiOut.h"
#include "settings/CSettings.h"
#include "settings/CSettingsSheet.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

inline QPushButton& ButtonOf(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return *button;
        }
    }
    qFatal("no button %s", qPrintable(text));
}

// What the settings dialogs act on, as the view owns it: settings in a temporary folder, an
// open output device whose ports log their words, the status display and the keyboard. The
// prompts of the data exchange are logged instead of shown.
class SettingsDialogRig {
public:
    explicit SettingsDialogRig(std::vector<std::string> ports = {"Port A", "Port B"})
        : settings(folder.path().toStdString()), system(std::move(ports)), midiOut(system),
          display(settings) {
        midiOut.Open(settings.Device);
        m_previous = CDataExchange::SetPromptHandler([this](QWidget* field, const QString& text) {
            prompts << text;
            promptFields.push_back(field);
        });
    }
    ~SettingsDialogRig() { CDataExchange::SetPromptHandler(m_previous); }
    SettingsDialogRig(const SettingsDialogRig&) = delete;
    SettingsDialogRig& operator=(const SettingsDialogRig&) = delete;

    /// Builds the sheet as the view does, on the settings as they are now.
    CSettingsSheet& OpenSheet() {
        sheet = std::make_unique<CSettingsSheet>(
            settings, midiOut, display, keyboard, [this] { ++helpCalls; }, nullptr);
        return *sheet;
    }
    /// Shows the sheet (without a modal loop) on tab `index`.
    CSettingsSheet& ShowSheet(int index = 0) {
        OpenSheet();
        sheet->Sheet().show();
        if (index != 0 && !sheet->Sheet().SetActivePage(index)) {
            qFatal("page %d did not open", index);
        }
        return *sheet;
    }

    template <typename T> T& Control(const char* id) {
        T* control = sheet->Sheet().findChild<T*>(QString::fromLatin1(id));
        if (control == nullptr) {
            qFatal("no control %s", id);
        }
        return *control;
    }
    QPushButton& SheetButton(const QString& text) { return ButtonOf(sheet->Sheet(), text); }
    QStringList TakePrompts() {
        promptFields.clear();
        return std::exchange(prompts, {});
    }

    QTemporaryDir folder;
    CSettings settings;
    CCaptureMidiSystem system;
    CMidiOut midiOut;
    CMidiDatWnd display;
    CDulcoraWnd keyboard;
    std::unique_ptr<CSettingsSheet> sheet;
    QStringList prompts;
    std::vector<QWidget*> promptFields;
    int helpCalls = 0;

private:
    CDataExchange::PromptHandler m_previous;
};

inline const QString kOk = QStringLiteral("OK");
inline const QString kCancel = QStringLiteral("キャンセル");
inline const QString kApply = QStringLiteral("適用(&A)");
inline const QString kHelp = QStringLiteral("ヘルプ");
inline const QString kInteger = QStringLiteral("Please enter an integer.");

inline QString RangePrompt(int min, int max) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}
