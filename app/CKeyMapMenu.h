#pragma once

#include "display/CKeyMapLibrary.h"

#include <QObject>
#include <QString>

#include <string>

class CDulcoraView;
class CKeyMapEditor;
class CSettings;
class QActionGroup;
class QMenu;

/// The 表示 menu's "キー割り当て" submenu: the built-in key maps, then the user's, one checked
/// for the map in use. Choosing one plays the PC keys through it and remembers it; a map that
/// cannot be read is told and leaves the one in use.
class CKeyMapMenu : public QObject {
    Q_OBJECT

public:
    /// Adds the submenu to `viewMenu` and takes the map the settings name, telling once the
    /// window is up when it cannot be read.
    CKeyMapMenu(QMenu* viewMenu, CDulcoraView& view, CSettings& settings);

    /// Plays through the map of `id` ("" the standard one); false, after telling why, when it
    /// cannot be read.
    bool Select(const std::string& id);
    QMenu* Menu() const { return m_pMenu; }
    const CKeyMapLibrary& Library() const { return m_library; }
    /// Shows the editor, made at its first use.
    void OnEdit();
    /// The editor, or null before its first use.
    CKeyMapEditor* Editor() const { return m_pEditor; }

private:
    /// The maps there are now, as radio items.
    void Fill();
    /// Checks the item of the map in use.
    void ShowChecked();
    /// Why the map of `id` cannot be read, in the words a message box shows.
    QString LoadFailure(const std::string& id, const CKeyMapFile::Result& result) const;

    CDulcoraView& m_view;
    CSettings& m_settings;
    CKeyMapLibrary m_library;
    QMenu* m_pMenu = nullptr;
    QActionGroup* m_pGroup = nullptr;
    CKeyMapEditor* m_pEditor = nullptr;
};
