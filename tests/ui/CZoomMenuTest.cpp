/*
 * Checks a menu that shows the whole main window at 100 to 300 percent, on an offscreen platform
 * with one large and one small screen. init() makes the settings and a MIDI capture, and Open()
 * builds and shows the frame on them. Tests place the window with PutOn(), pick a size with
 * Choose(), and compare sizes, pixels, fonts and sent MIDI words with what the 100 % state leads
 * them to expect. main() has to describe the screens before the application object exists, because
 * the platform is set up with it.
 */
#include "app/CZoomMenu.h"
#include "SettingsDialogRig.h"
#include "app/CAboutDlg.h"
#include "app/CKeyMapEditor.h"
#include "app/CKeyMapMenu.h"
#include "app/CMainFrame.h"
#include "app/CRoutingIndicator.h"
#include "app/CToolBarPictures.h"
#include "framework/CPropertySheet.h"
#include "midi/CCaptureMidiSystem.h"
#include "settings/CBankSelectDlg.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <memory>
#include <set>

using Words = std::vector<uint32_t>;

namespace {

// Two screens side by side: one that holds every size, and a small one.
constexpr const char* kScreens = R"({"screens": [
    {"name": "Large", "x": 0, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96, "dpr": 1},
    {"name": "Small", "x": 3840, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96,
     "dpr": 1}]})";

// Kept in ascending order: the test of the largest size stops at the first one that does not fit.
constexpr int kZooms[] = {100, 150, 200, 250, 300};

// Halves round away from zero, so a length of 15 at 150 % is 22.5 and becomes 23.
int Scaled(int length, int percent) {
    return static_cast<int>(std::lround(length * percent / 100.0));
}

// The set of distinct colours shows whether scaling blended pixels: a smoothed picture has
// in-between colours that the original lacks.
std::set<QRgb> ColoursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

} // namespace

class CZoomMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void MenuChecksTheSizeInUseAndSavesTheChoice();
    void SizesTooLargeForTheScreenAreDisabledWithTheReason_data();
    void SizesTooLargeForTheScreenAreDisabledWithTheReason();
    void CtrlPlusAndMinusStepThroughTheSizes();
    void HeldKeysAreReleasedBeforeTheSizeChanges();
    void TheTopLeftCornerStaysAndTheWindowStaysOnScreen();
    void TheSavedSizeComesBackAtTheStart_data();
    void TheSavedSizeComesBackAtTheStart();
    void NoTextIsCutAtAnySize();
    void PicturesAreTheirBlocksAndClicksHitTheSameKeys();
    void DialogsOpenedAfterwardsTakeTheSizeWithoutCuttingText();
    void ToolBarPicturesAreTheirPixelsAsBlocks();

private:
    void Open();
    CDulcoraView& View() { return *m_frame->View(); }
    CZoomMenu& Menu() { return *m_frame->ZoomMenu(); }
    QScreen* Screen(int index) const { return QGuiApplication::screens().value(index); }
    // Needs a frame that has been shown, since the window handle exists only from then on. The
    // offset counts from the screen's own corner, so the default on the small screen is 3880, 40
    // on the desktop.
    void PutOn(int screen, QPoint offset = {40, 40}) {
        m_frame->windowHandle()->setScreen(Screen(screen));
        m_frame->move(Screen(screen)->geometry().topLeft() + offset);
    }
    void Choose(int percent) {
        QAction* item = Menu().Item(percent);
        QVERIFY(item != nullptr);
        item->trigger();
    }
    // Hands over the captured words and leaves the list empty, so each call returns what was sent
    // since the one before.
    Words TakeWords() { return std::exchange(m_system->words, {}); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CZoomMenuTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    Open();
}

// Serves as the start of the program, and as a restart when a test calls it again with changed
// settings.
void CZoomMenuTest::Open() {
    // The old frame must be gone before the new one is built, or two frames would share the
    // settings and the MIDI system for a while.
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    // Drops whatever the start itself sent, so tests count only their own notes.
    TakeWords();
}

void CZoomMenuTest::cleanup() {
    // Frame first, because it was built on references to the two objects that follow.
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CZoomMenuTest::MenuChecksTheSizeInUseAndSavesTheChoice() {
    QCOMPARE(Menu().Menu()->title(), QStringLiteral("サイズ(&Z)"));
    for (int percent : kZooms) {
        QCOMPARE(Menu().Item(percent)->text(), QStringLiteral("%1 %").arg(percent));
    }
    // The frame has just opened on an empty folder, and this size is taken as the 100 % one that
    // the others are computed from.
    const QSize keyboard = View().Keyboard().size();
    // The order goes up and down and ends at 100, so a rounding error carried from one size to the
    // next would show.
    for (int percent : {200, 150, 300, 100}) {
        Choose(percent);
        for (int other : kZooms) {
            // Exactly one item may be checked, so the others are looked at as well.
            QCOMPARE(Menu().Item(other)->isChecked(), other == percent);
        }
        QCOMPARE(View().Keyboard().size(),
                 QSize(Scaled(keyboard.width(), percent), Scaled(keyboard.height(), percent)));
        // Fixed in size at every zoom.
        QCOMPARE(m_frame->minimumSize(), m_frame->size());
        QCOMPARE(m_frame->maximumSize(), m_frame->size());
        // A second settings object on the same folder reads what is on disk, which proves that the
        // choice was saved at once and not just kept in memory.
        CSettings saved(m_folder->path().toStdString());
        saved.Load();
        QCOMPARE(saved.Zoom, percent);
    }
}

void CZoomMenuTest::SizesTooLargeForTheScreenAreDisabledWithTheReason_data() {
    QTest::addColumn<int>("screen");
    // The last size that still fits; on the small screen 150 does and 200 is the first refused.
    QTest::addColumn<int>("largest");
    QTest::newRow("3840 x 2160") << 0 << 300;
    QTest::newRow("1024 x 768") << 1 << 150;
}

void CZoomMenuTest::SizesTooLargeForTheScreenAreDisabledWithTheReason() {
    QFETCH(int, screen);
    QFETCH(int, largest);
    PutOn(screen);
    // Emitted by hand, as opening the menu would do, so that the items can be checked for the
    // screen the window is on now.
    Menu().Menu()->aboutToShow();
    for (int percent : kZooms) {
        QAction* item = Menu().Item(percent);
        QCOMPARE(item->isEnabled(), percent <= largest);
        // Compares two truth values: the reason must be there on a refused size and absent on one
        // that fits.
        QCOMPARE(item->statusTip() == QStringLiteral("この画面には大きすぎます。"),
                 percent > largest);
    }
    // Every size offered fits, the first one refused would not.
    for (int percent : kZooms) {
        if (percent > largest) {
            break;
        }
        Choose(percent);
        QVERIFY(Screen(screen)->availableGeometry().contains(m_frame->frameGeometry()));
    }
    if (largest < 300) {
        // The reason shows in the status bar as the pointer rests on the item.
        QMenu* menu = Menu().Menu();
        menu->popup(m_frame->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The first refused item, 200 on the small screen. It is disabled, yet it must still give
        // its reason under the pointer.
        QTest::mouseMove(menu, menu->actionGeometry(Menu().Item(largest + 50)).center());
        // The message arrives through the event loop, so the check is repeated until it does or
        // the time runs out.
        QTRY_COMPARE(m_frame->statusBar()->currentMessage(),
                     QStringLiteral("この画面には大きすぎます。"));
        menu->close();
        // Triggering the refused size must change nothing: the loop above left the window at the
        // largest that fits, and both the setting and the check mark stay there.
        Choose(largest + 50);
        QCOMPARE(m_settings->Zoom, largest);
        QVERIFY(Menu().Item(largest)->isChecked());
    }
}

void CZoomMenuTest::CtrlPlusAndMinusStepThroughTheSizes() {
    PutOn(0);
    // Each row starts from the size the row before it left. Key_Equal is the plus key without
    // Shift on many layouts, and the keypad has rows of its own. The second 300 and the second 100
    // press past the ends, where the size must hold.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int zoom;
    } steps[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 150},
        {Qt::Key_Equal, Qt::ControlModifier, 200},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 250},
        {Qt::Key_Plus, Qt::ControlModifier, 300},
        {Qt::Key_Plus, Qt::ControlModifier, 300},
        {Qt::Key_Minus, Qt::ControlModifier, 250},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 200},
        {Qt::Key_Minus, Qt::ControlModifier, 150},
        {Qt::Key_Minus, Qt::ControlModifier, 100},
        {Qt::Key_Minus, Qt::ControlModifier, 100},
    };
    for (const auto& step : steps) {
        // Sent to the view, which also plays notes from the keyboard, so a step that slipped
        // through to it could be heard.
        QTest::keyClick(&View(), step.key, step.modifiers);
        QCOMPARE(m_settings->Zoom, step.zoom);
        QVERIFY(Menu().Item(step.zoom)->isChecked());
    }
    // Neither the velocity keys nor a note heard the steps, those past the ends included.
    QVERIFY(TakeWords().empty());
    QCOMPARE(m_frame->VelocityPane()->text(), QStringLiteral("VEL 100"));
}

void CZoomMenuTest::HeldKeysAreReleasedBeforeTheSizeChanges() {
    PutOn(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QApplication::sendEvent(&View(), &press);
    // Goes to the native window at a point mapped from the keyboard, so Qt finds the widget and
    // keeps the mouse grab as with a user's press. One note is now held by a key and another by
    // the mouse.
    QTest::mousePress(m_frame->windowHandle(), Qt::LeftButton, {},
                      View().Keyboard().mapTo(m_frame.get(), QPoint(40, 40)));
    const Words held = TakeWords();
    QCOMPARE(held.size(), size_t(2));
    Choose(200);
    Words released = TakeWords();
    // The order of the two releases does not matter, so both lists are sorted before they are
    // compared.
    std::sort(released.begin(), released.end());
    Words expected;
    for (uint32_t on : held) {
        // Keeps the note byte, drops the velocity and sets a note-off status on the first channel:
        // 0x642490 would become 0x2480.
        expected.push_back((on & 0xff00) | 0x80);
    }
    std::sort(expected.begin(), expected.end());
    QCOMPARE(released, expected);
    const auto& white = View().Keyboard().Keys().WhiteKeys();
    // The keyboard's own record of its white keys has to be clear as well, not just the notes sent
    // out.
    QCOMPARE(std::count(white.begin(), white.end(), 1), 0);
}

void CZoomMenuTest::TheTopLeftCornerStaysAndTheWindowStaysOnScreen() {
    PutOn(0, {100, 80});
    // Read back after the move and not computed, so the comparison is with where the window really
    // stands.
    const QPoint topLeft = m_frame->pos();
    for (int percent : {200, 300, 150, 100}) {
        Choose(percent);
        QCOMPARE(m_frame->pos(), topLeft);
    }
    // Near the right and bottom edges, the window moves back just enough to stay whole.
    const QRect available = Screen(0)->availableGeometry();
    // Leaves 700 pixels to the right and 300 below. The window at 300 % needs more than that both
    // ways, or the edge checks below could not hold.
    PutOn(0, {available.width() - 700, available.height() - 300});
    Choose(300);
    QVERIFY(available.contains(m_frame->frameGeometry()));
    // Equal edges show that the window moved no further than it had to; the check before this one
    // would also pass if it had jumped to the middle.
    QCOMPARE(m_frame->frameGeometry().right(), available.right());
    QCOMPARE(m_frame->frameGeometry().bottom(), available.bottom());
}

void CZoomMenuTest::TheSavedSizeComesBackAtTheStart_data() {
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("shown");
    QTest::newRow("250") << 250 << 250;
    // 175 lies between two offered sizes and -200 is below them all; both must fall back to 100.
    QTest::newRow("not a size") << 175 << 100;
    QTest::newRow("negative") << -200 << 100;
}

void CZoomMenuTest::TheSavedSizeComesBackAtTheStart() {
    QFETCH(int, saved);
    QFETCH(int, shown);
    // Measured on the frame that init() opened, before the setting changes.
    const QSize keyboard = View().Keyboard().size();
    m_settings->Zoom = saved;
    // The value is now both in the settings object and in the file, so the frame built next meets
    // the same one in either.
    QVERIFY(m_settings->Save().ok);
    Open();
    QVERIFY(Menu().Item(shown)->isChecked());
    QCOMPARE(View().Keyboard().size(),
             QSize(Scaled(keyboard.width(), shown), Scaled(keyboard.height(), shown)));
}

void CZoomMenuTest::NoTextIsCutAtAnySize() {
    PutOn(0);
    auto* routing = m_frame->findChild<CRoutingIndicator*>();
    QVERIFY(routing != nullptr);
    // The routing pane shows SPLIT or LAYER, whichever is the wider in the font.
    for (const auto& [percent, splitMode] :
         {std::pair(100, 1), std::pair(100, 2), std::pair(150, 2), std::pair(200, 1),
          std::pair(250, 2), std::pair(300, 1), std::pair(300, 2)}) {
        Choose(percent);
        m_settings->SplitMode = splitMode;
        // The mode was changed directly in the settings, so the pane has to be told. The events
        // processed next let the layout settle before anything is measured.
        routing->Refresh();
        QCoreApplication::processEvents();
        for (QLabel* label : m_frame->findChildren<QLabel*>()) {
            // A hidden label may not have been laid out, and an empty one has nothing to cut.
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(needed <= label->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 at %2 %: %3 > %4, font %5")
                                    .arg(label->text())
                                    .arg(percent)
                                    .arg(needed)
                                    .arg(label->contentsRect().width())
                                    .arg(label->font().pointSizeF())));
        }
        // The combo boxes' text stands in their field as high as the font.
        for (QComboBox* combo : View().findChildren<QComboBox*>()) {
            // Takes size, font and state from the combo box, so the style can work out where the
            // text field lies inside the frame.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            QVERIFY2(field.height() >=
                         combo->fontMetrics().ascent() + combo->fontMetrics().descent(),
                     qPrintable(QStringLiteral("%1 at %2 %: %3 < %4")
                                    .arg(combo->currentText())
                                    .arg(percent)
                                    .arg(field.height())
                                    .arg(combo->fontMetrics().height())));
        }
    }
}

void CZoomMenuTest::PicturesAreTheirBlocksAndClicksHitTheSameKeys() {
    PutOn(0);
    QWidget& keyboard = View().Keyboard();
    auto* lcd = View().findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : View().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The status page is picked by its window title among the view's direct children.
        if (child->windowTitle() == QStringLiteral("Midi Status")) {
            lcd = child;
        }
    }
    // These two pictures at 100 % are the base for all comparisons below, so they are grabbed
    // before any size is chosen.
    const QImage keys100 = keyboard.grab().toImage();
    const QImage lcd100 = lcd->grab().toImage();
    // Points of the 100 % keyboard: white keys, black keys and their edges.
    const QPoint points[] = {{3, 40}, {11, 40}, {12, 40}, {8, 10}, {9, 10}, {100, 20}, {467, 45}};
    std::vector<int> notes100;
    int pressed = -1;
    connect(&View().Keyboard(), &CDulcoraWnd::notePressed, this, [&](int note) { pressed = note; });
    for (QPoint point : points) {
        // Reset before each click, so that a click which hits no key reads as -1 and not as the
        // note of the click before.
        pressed = -1;
        QTest::mouseClick(&keyboard, Qt::LeftButton, {}, point);
        notes100.push_back(pressed);
    }
    for (int percent : {150, 200, 250, 300}) {
        Choose(percent);
        const QImage keys = keyboard.grab().toImage();
        const QImage page = lcd->grab().toImage();
        // Multiplying a QSize rounds each side to the nearest whole pixel, as Scaled() does.
        QCOMPARE(keys.size(), keys100.size() * (percent / 100.0));
        if (percent % 100 == 0) {
            const int k = percent / 100;
            for (const auto& [zoomed, base] : {std::pair{keys, keys100}, std::pair{page, lcd100}}) {
                for (int y = 0; y < zoomed.height(); ++y) {
                    for (int x = 0; x < zoomed.width(); ++x) {
                        // At a whole factor each pixel becomes a block of k by k: at 300 %, pixel
                        // 7, 4 must match pixel 2, 1 of the base.
                        QCOMPARE(zoomed.pixel(x, y), base.pixel(x / k, y / k));
                    }
                }
            }
        } else {
            // At 150 and 250 % the blocks cannot all be equally wide, so no pixel grid is
            // compared. The colours must still be the same set, with none blended in and none
            // lost.
            QCOMPARE(ColoursOf(keys), ColoursOf(keys100));
            QCOMPARE(ColoursOf(page), ColoursOf(lcd100));
        }
        // At 150 % the point 11, 40 is clicked at 17, 60: 11.5 times 1.5 is 17.25 and 40.5 times
        // 1.5 is 60.75, both cut down. The note has to be the one heard at 100 %.
        for (std::size_t i = 0; i < std::size(points); ++i) {
            // The middle of the block that the 100 % pixel became.
            const QPoint point(static_cast<int>((points[i].x() + 0.5) * percent / 100),
                               static_cast<int>((points[i].y() + 0.5) * percent / 100));
            pressed = -1;
            QTest::mouseClick(&keyboard, Qt::LeftButton, {}, point);
            QCOMPARE(pressed, notes100[i]);
        }
    }
}

void CZoomMenuTest::DialogsOpenedAfterwardsTakeTheSizeWithoutCuttingText() {
    PutOn(0);
    // A mnemonic's & is not drawn.
    const auto shown = [](QString text) {
        // A doubled ampersand is parked as a control character while the single ones are removed,
        // then put back as one: "A&&B(&C)" is measured as "A&B(C)".
        return text.replace(QStringLiteral("&&"), "\x01").remove('&').replace('\x01', '&');
    };
    const auto check = [&shown](QWidget& dialog, int percent, const QString& where) {
        // The dialogs' base font is 9 points, so 150 % asks for 13.5.
        QCOMPARE(dialog.font().pointSizeF(), 9 * percent / 100.0);
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            // Hidden controls are passed over; on a sheet they may belong to a page not yet laid
            // out.
            if (!control->isVisible()) {
                continue;
            }
            const QString name = QStringLiteral("%1 at %2 %: ").arg(where).arg(percent);
            // Nothing hangs over the page's edge.
            QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
                     qPrintable(name + control->metaObject()->className()));
            // Labels that wrap are left out because they break their text to the width they get.
            // For the others size() measures the widest line, so a text with its own line breaks
            // is judged correctly.
            if (auto* label = qobject_cast<QLabel*>(control);
                label != nullptr && !label->wordWrap() && !label->text().isEmpty()) {
                QVERIFY2(label->fontMetrics().size(0, shown(label->text())).width() <=
                             label->contentsRect().width(),
                         qPrintable(name + label->text()));
            } else if (auto* button = qobject_cast<QAbstractButton*>(control);
                       button != nullptr && !button->text().isEmpty()) {
                QVERIFY2(button->width() >=
                             button->fontMetrics().horizontalAdvance(shown(button->text())),
                         qPrintable(name + button->text()));
            }
        }
    };
    for (int percent : {100, 150, 200, 250, 300}) {
        // Chosen before the dialogs of this round are created or opened, as they take the size in
        // use at that moment.
        Choose(percent);
        SettingsDialogRig rig;
        CSettingsSheet& sheet = rig.ShowSheet();
        for (int page = 0; page < 3; ++page) {
            // Page 0 is in front when the sheet opens; the other two have to be activated first,
            // so that their controls are visible and get checked.
            QVERIFY(page == 0 || sheet.Sheet().SetActivePage(page));
            QCoreApplication::processEvents();
            // The casts give the three pages one pointer type, so the same check can run on each.
            QWidget* pageWidget = page == 0   ? static_cast<QWidget*>(&sheet.GeneralPage())
                                  : page == 1 ? static_cast<QWidget*>(&sheet.RecordingPage())
                                              : static_cast<QWidget*>(&sheet.KeyboardPage());
            check(*pageWidget, percent, QStringLiteral("settings page %1").arg(page));
        }
        // The key map editor is made once and opened again at the size of the moment.
        m_frame->KeyMapMenu()->OnEdit();
        CKeyMapEditor& editor = *m_frame->KeyMapMenu()->Editor();
        // At 150 % the list must ask for at least 540 by 330. This shows that the editor kept from
        // the round before got new measures, not just a new font.
        QCOMPARE(editor.findChild<QListWidget*>(QStringLiteral("bindings"))->minimumSize(),
                 QSize(Scaled(360, percent), Scaled(220, percent)));
        QCoreApplication::processEvents();
        check(editor, percent, QStringLiteral("key map editor"));
        // Hidden, not destroyed, so that the next round opens the same editor at another size.
        editor.hide();
        CBankSelectDlg bankSelect(rig.settings, rig.midiOut);
        bankSelect.show();
        check(bankSelect, percent, QStringLiteral("bank select"));
        CAboutDlg about;
        about.show();
        check(about, percent, QStringLiteral("version"));
    }
}

void CZoomMenuTest::ToolBarPicturesAreTheirPixelsAsBlocks() {
    PutOn(0);
    QAction* record = nullptr;
    for (QAction* action : m_frame->ToolBar()->actions()) {
        // The button is found by the picture number stored on its action, which does not depend on
        // its place or its text.
        if (action->property("toolBarPicture").toInt() == CToolBarPictures::kRecord) {
            record = action;
        }
    }
    QVERIFY(record != nullptr);
    // Drawn afresh at its own size, without going through the tool bar, as the base for the
    // comparisons.
    const QImage base = CToolBarPictures::Draw(CToolBarPictures::kRecord).toImage();
    for (int percent : {150, 200, 300}) {
        Choose(percent);
        // 24 by 23 at 150 %, where the height of 22.5 is rounded up, and 32 by 30 at 200 %.
        const QSize size(Scaled(16, percent), Scaled(15, percent));
        QCOMPARE(m_frame->ToolBar()->iconSize(), size);
        // An icon does not enlarge its pictures on request. If it held only a smaller one,
        // pixmap() would return that and the size check below would fail.
        const QImage shown = record->icon().pixmap(size).toImage();
        QCOMPARE(shown.size(), size);
        if (percent % 100 == 0) {
            const int k = percent / 100;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    // As with the keyboard, every pixel must equal the base pixel whose block it
                    // lies in.
                    QCOMPARE(shown.pixel(x, y), base.pixel(x / k, y / k));
                }
            }
        } else {
            QCOMPARE(ColoursOf(shown), ColoursOf(base));
        }
    }
}

// Written out in place of QTEST_MAIN, because the screen file and the platform variable must both
// be ready before QApplication loads the platform.
int main(int argc, char** argv) {
    // A relative name: the file lands in the working directory, where the platform looks it up
    // under the same name.
    QFile config(QStringLiteral("zoom-screens.json"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kScreens) < 0) {
        // Without the screens the tests would mean nothing, so the run ends as failed before any
        // of them starts.
        return 1;
    }
    // Closing flushes the buffered text; otherwise the platform could read an empty file.
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=zoom-screens.json");
    QApplication app(argc, argv);
    CZoomMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CZoomMenuTest.moc"
