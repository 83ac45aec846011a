/*
 * Builds a submenu of exclusive, checkable styles from one table, whose index serves as style
 * number, menu position and item data. A click passes the number to the view, then the mark is set
 * again from the settings, so the view has to have stored its choice there by the time its call
 * returns.
 */
#include "app/CNoteNamesMenu.h"

#include "display/NoteNames.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

struct Choice {
    const char* text;
    const char* prompt;
};

// In the order of the values of NoteNames.
constexpr Choice kChoices[kNoteNameStyles] = {
    {"なし(&0)", "鍵盤に音名を表示しない"},
    {"C D E(&1)", "鍵盤に英語の音名を表示する (中央のドは C4)"},
    {"ドレミ(&2)", "鍵盤に固定ドのカタカナの音名を表示する"},
    {"ハニホ(&3)", "鍵盤に日本語の音名を表示する"},
    {"Do Re Mi(&4)", "鍵盤にイタリア語の音名を表示する"},
    {"ドイツ音名(&5)", "鍵盤にドイツ語の音名を表示する (B は H)"},
};

} // namespace

CNoteNamesMenu::CNoteNamesMenu(QMenu& viewMenu, CSettings& settings, CDulcoraView& view)
    : QObject(&viewMenu), m_settings(settings), m_view(view) {
    m_pMenu = viewMenu.addMenu(QStringLiteral("音名(&N)"));
    m_pMenu->setObjectName(QStringLiteral("noteNamesMenu"));
    // The group is exclusive by default, so checking one item unchecks the one before.
    auto* group = new QActionGroup(m_pMenu);
    const int current = static_cast<int>(NoteNameStyleFromInt(settings.NoteNames));
    for (int style = 0; style < kNoteNameStyles; ++style) {
        const Choice& choice = kChoices[style];
        QAction* item = m_pMenu->addAction(QString::fromUtf8(choice.text));
        item->setStatusTip(QString::fromUtf8(choice.prompt));
        item->setCheckable(true);
        item->setChecked(style == current);
        item->setData(style);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, style] { Choose(style); });
    }
}

// Relies on the menu holding its items in table order from the top: an action inserted before them
// would shift the styles. Numbers outside the list give null.
QAction* CNoteNamesMenu::Item(int style) const {
    const QList<QAction*> items = m_pMenu->actions();
    return style >= 0 && style < items.size() ? items[style] : nullptr;
}

void CNoteNamesMenu::Choose(int style) {
    m_view.OnNoteNames(style);
    // The mark shows the style in use, whatever the click did to it.
    Item(static_cast<int>(NoteNameStyleFromInt(m_settings.NoteNames)))->setChecked(true);
}
