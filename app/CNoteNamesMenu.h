#pragma once

#include <QObject>

class CDulcoraView;
class CSettings;
class QAction;
class QMenu;

/// The 表示 submenu 音名: one choice of how the on-screen keys name their notes, the one in use
/// checked; a choice is saved at once.
class CNoteNamesMenu : public QObject {
    Q_OBJECT
public:
    /// Adds the submenu at the end of viewMenu.
    CNoteNamesMenu(QMenu& viewMenu, CSettings& settings, CDulcoraView& view);

    QMenu* Menu() const { return m_pMenu; }
    /// The item of a `NoteNames` value (0 to 5).
    QAction* Item(int style) const;

private:
    void Choose(int style);

    CSettings& m_settings;
    CDulcoraView& m_view;
    QMenu* m_pMenu = nullptr;
};
