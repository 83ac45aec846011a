/*
 * Ties a submenu of radio items to the key map library. Fill() rebuilds the items from the
 * library's list, a triggered item leads to Select(), and that loads the map and hands it to the
 * view. The check mark is derived from the name in the settings, so it is set again after a
 * choice, whether loading worked or not.
 */
#include "app/CKeyMapMenu.h"

#include "app/CKeyMapEditor.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QActionGroup>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

CKeyMapMenu::CKeyMapMenu(QMenu* viewMenu, CDulcoraView& view, CSettings& settings)
    : QObject(viewMenu), m_view(view), m_settings(settings), m_library(settings.iniPath) {
    m_pMenu = viewMenu->addMenu(QStringLiteral("キー割り当て(&M)"));
    m_pMenu->setObjectName(QStringLiteral("keyMapMenu"));
    m_pGroup = new QActionGroup(this);
    m_pGroup->setExclusive(true);
    // The user may have added or removed files since the menu was last opened.
    connect(m_pMenu, &QMenu::aboutToShow, this, &CKeyMapMenu::Fill);
    CKeyMap map;
    const CKeyMapFile::Result result = m_library.Load(settings.KeyMap, map);
    if (result) {
        m_view.UseKeyMap(std::move(map), settings.KeyMap);
    } else {
        // Told once the window is up, not in the way of its start.
        QTimer::singleShot(0, &view, [&view, text = LoadFailure(settings.KeyMap, result)] {
            // The view is the timer's context, so the call is dropped if the view is destroyed
            // first. The text is captured by copy because the result is a local.
            QMessageBox::warning(view.window(), QStringLiteral("Dulcora"), text);
        });
    }
    Fill();
}

void CKeyMapMenu::Fill() {
    // actions() returns a list of its own, so items can leave the group during the loop.
    for (QAction* action : m_pGroup->actions()) {
        m_pGroup->removeAction(action);
    }
    // Deletes the items, which the menu owns.
    m_pMenu->clear();
    // One separator goes before the first map that is not built in, and none when the user has no
    // maps.
    bool userMaps = false;
    for (const CKeyMapLibrary::Entry& entry : m_library.List()) {
        if (!entry.builtIn && !userMaps) {
            m_pMenu->addSeparator();
            userMaps = true;
        }
        QAction* action = m_pMenu->addAction(QString::fromStdString(entry.name));
        action->setObjectName(QStringLiteral("keyMap:") + QString::fromStdString(entry.id));
        action->setCheckable(true);
        action->setChecked(entry.id == m_settings.KeyMap);
        m_pGroup->addAction(action);
        // The id is copied into the lambda, since the entry is gone when the user clicks.
        connect(action, &QAction::triggered, this, [this, id = entry.id] { Select(id); });
    }
    m_pMenu->addSeparator();
    QAction* edit = m_pMenu->addAction(QStringLiteral("キー割り当ての編集(&E)..."));
    edit->setObjectName(QStringLiteral("keyMapEdit"));
    connect(edit, &QAction::triggered, this, &CKeyMapMenu::OnEdit);
}

void CKeyMapMenu::OnEdit() {
    // The editor is kept after it closes, so it and its connection are made once.
    if (m_pEditor == nullptr) {
        m_pEditor = new CKeyMapEditor(m_view, m_settings, m_library, m_view.window());
        connect(m_pEditor, &CKeyMapEditor::saved, this, &CKeyMapMenu::Fill);
    }
    m_pEditor->Open();
}

bool CKeyMapMenu::Select(const std::string& id) {
    CKeyMap map;
    const CKeyMapFile::Result result = m_library.Load(id, map);
    if (!result) {
        QMessageBox::warning(m_view.window(), QStringLiteral("Dulcora"), LoadFailure(id, result));
        // The click has already checked the item that could not be loaded; this moves the mark
        // back.
        ShowChecked();
        return false;
    }
    m_view.UseKeyMap(std::move(map), id);
    ShowChecked();
    return true;
}

void CKeyMapMenu::ShowChecked() {
    const QString checked = QStringLiteral("keyMap:") + QString::fromStdString(m_settings.KeyMap);
    for (QAction* action : m_pGroup->actions()) {
        action->setChecked(action->objectName() == checked);
    }
}

QString CKeyMapMenu::LoadFailure(const std::string& id, const CKeyMapFile::Result& result) const {
    const QString where =
        result.line > 0 ? QStringLiteral("%1 行目: ").arg(result.line) : QString();
    return QStringLiteral("キー割り当てを読み込めませんでした。\n%1\n\n%2%3")
        .arg(QDir::toNativeSeparators(QString::fromStdString(m_library.PathOf(id))), where,
             QString::fromStdString(result.reason));
}
