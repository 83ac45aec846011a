#pragma once

#include "display/CKeyMapDraft.h"
#include "display/CKeyMapLibrary.h"

#include <QDialog>

#include <functional>
#include <string>

class CDulcoraView;
class CSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

/// The key map editor, beside the main window and not modal: the keyboard plays while it is
/// open, through the map being edited. A key is bound by clicking its note (or up to four, for a
/// chord) on the on-screen keyboard and pressing the PC key, with Shift for the Shift layer.
class CKeyMapEditor : public QDialog {
    Q_OBJECT

public:
    CKeyMapEditor(CDulcoraView& view, CSettings& settings, const CKeyMapLibrary& library,
                  QWidget* parent);
    ~CKeyMapEditor() override;

    /// Starts anew from the map in use, unless changes wait to be saved.
    void Open();
    const CKeyMapDraft& Draft() const { return m_draft; }
    /// Replaces the file dialogs of import and export (tests): given whether a file is to be
    /// written, returns the chosen file or "".
    void SetFileChooser(std::function<QString(bool save)> chooser);

signals:
    /// A map has been saved into the user's folder.
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnNotePressed(int note);
    void OnStartFrom();
    void OnRemove();
    bool OnSave();
    void OnImport();
    void OnExport();
    void StartFrom(const CKeyMap& map, const std::string& name);
    /// Lists the draft and plays the keys through it.
    void ShowDraft();
    void FillStartFrom();
    /// True when the editor may close: nothing waits to be saved, or the user saved or
    /// discarded it.
    bool ConfirmClose();
    /// The map the settings name, back on the keys.
    void RestoreMapInUse();
    QString ChooseFile(bool save);

    CDulcoraView& m_view;
    CSettings& m_settings;
    const CKeyMapLibrary& m_library;
    CKeyMapDraft m_draft;
    QComboBox* m_pStartFrom = nullptr;
    QListWidget* m_pList = nullptr;
    QLabel* m_pChosen = nullptr;
    QLineEdit* m_pName = nullptr;
    std::function<QString(bool)> m_fileChooser;
    /// The keycode of the PC key that took the chosen notes while it is still down, else 0.
    unsigned m_nBindingKey = 0;
};
