/*
 * Tests the on-screen keyboard widget inside a plain parent window, with a log of note events as
 * its sink. Mouse input goes through the window, PC keys straight into the widget, and the log
 * shows which notes start and stop and in what order. Much of it is about releases: a held note
 * must end exactly once, whether by the button, a deactivation or a popup. The picture is checked
 * against a separate keyboard model given the same press.
 */
#include "display/CDulcoraWnd.h"
#include "display/INoteSink.h"
#include "display/VirtualKeys.h"

#include <QComboBox>
#include <QMenu>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

// Turns each note event into a line of text, so that a test can compare kind, note and order at
// once. The optional argument of note on is left out of the log.
class CNoteLog : public INoteSink {
public:
    void OnNoteOn(int note, std::optional<int>) override {
        events << QStringLiteral("on %1").arg(note);
    }
    void OnNoteOff(int note) override { events << QStringLiteral("off %1").arg(note); }
    // Hands over the events and leaves the log empty, so each check covers only what came since
    // the last one.
    QStringList Take() { return std::exchange(events, {}); }

    QStringList events;
};

// The core's picture as the QImage a screen grab gives.
QImage ToImage(const CSurface& surface) {
    // This constructor only wraps the surface's pixels, four bytes each. The copy gives the image
    // its own, which it needs when the surface is a temporary.
    return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                  surface.Width() * 4, QImage::Format_RGB32)
        .copy();
}

} // namespace

class CDulcoraWndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void SitsAtItsPlaceAndTakesNoFocus();
    void PressAndReleasePlayTheKeyUnderThePointer();
    void DragHoldsTheFirstKeyWhereverTheButtonComesUp();
    void DoubleClickPlaysTwice();
    void PressRightOfTheImagePlaysNothing();
    void DeactivationReleasesEveryHeldKey_data();
    void DeactivationReleasesEveryHeldKey();
    void PopupTakingTheGrabReleasesTheKey();
    void PopupReleasesTheHeldPcKey_data();
    void PopupReleasesTheHeldPcKey();

private:
    // Mouse actions through the window, so Qt's grab and double-click logic take part.
    QPoint InWindow(QPoint keyboardPoint) const { return m_pKeyboard->pos() + keyboardPoint; }
    // Null until the native window exists, so it can be used only after init has shown the view.
    QWindow* Window() const { return m_pView->windowHandle(); }

    std::unique_ptr<QWidget> m_pView;
    std::unique_ptr<CDulcoraWnd> m_pKeyboard;
    CNoteLog m_log;
};

void CDulcoraWndTest::init() {
    m_pView = std::make_unique<QWidget>();
    m_pView->resize(600, 200);
    m_pKeyboard = std::make_unique<CDulcoraWnd>();
    m_pKeyboard->SetOctaves(6);
    m_pKeyboard->CreateKeyboard(m_pView.get(), m_log, 100, 25);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
    // QTest uses one object for all tests, so the log could still hold events from the test
    // before.
    m_log.events.clear();
}

void CDulcoraWndTest::cleanup() {
    // Must go before its parent: a QWidget deletes its remaining children, and the unique_ptr
    // would then delete the keyboard a second time.
    m_pKeyboard.reset();
    m_pView.reset();
}

void CDulcoraWndTest::SitsAtItsPlaceAndTakesNoFocus() {
    // CreateKeyboard is given 100 and 25 in the order y, x, while QRect takes x first.
    QCOMPARE(m_pKeyboard->geometry(), QRect(25, 100, 511, 48));
    QCOMPARE(m_pKeyboard->parentWidget(), m_pView.get());
    QCOMPARE(m_pKeyboard->focusPolicy(), Qt::NoFocus);
}

void CDulcoraWndTest::PressAndReleasePlayTheKeyUnderThePointer() {
    // The point lies on the second white key, slot 1 in WhiteKeys, which plays note 26.
    QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow({20, 40}));
    QCOMPARE(m_log.Take(), QStringList{"on 26"});

    CKeyboardModel expected;
    expected.SetOctaves(6);
    expected.OnLButtonDown(20, 40);
    // Images compare equal only if their pixel data agree, so the grab is brought to the format
    // that ToImage uses.
    const QImage grabbed = m_pKeyboard->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(grabbed.size(), QSize(511, 48));
    // The picture covers 505 of the widget's 511 columns; the strip to its right is left out.
    QCOMPARE(grabbed.copy(0, 0, 505, 48), ToImage(expected.Compose()));

    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow({20, 40}));
    QCOMPARE(m_log.Take(), QStringList{"off 26"});
    QCOMPARE(m_pKeyboard->Keys().WhiteKeys()[1], 0);
}

void CDulcoraWndTest::DragHoldsTheFirstKeyWhereverTheButtonComesUp() {
    QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow({20, 40}));
    QTest::mouseMove(Window(), InWindow({100, 10}));
    // In window coordinates, so above and to the left of the keyboard. The grab taken by the press
    // still brings the moves and the release to the keyboard.
    QTest::mouseMove(Window(), QPoint(5, 5));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_log.Take(), (QStringList{"on 26", "off 26"}));
}

void CDulcoraWndTest::DoubleClickPlaysTwice() {
    // Qt delivers the second press as a double-click event, which has to play the key like any
    // other press.
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, InWindow({10, 10}));
    QCOMPARE(m_log.Take(), (QStringList{"on 25", "off 25", "on 25", "off 25"}));
}

void CDulcoraWndTest::PressRightOfTheImagePlaysNothing() {
    // Column 506 is inside the widget but past the 505 columns of the picture.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, InWindow({506, 40}));
    QVERIFY(m_log.events.isEmpty());
}

void CDulcoraWndTest::DeactivationReleasesEveryHeldKey_data() {
    QTest::addColumn<bool>("toApplication");
    QTest::newRow("application deactivated") << true;
    QTest::newRow("window deactivated") << false;
}

void CDulcoraWndTest::DeactivationReleasesEveryHeldKey() {
    QFETCH(bool, toApplication);
    // Z plays white slot 7, the first of the second octave: 24 + 12 = 36.
    m_pKeyboard->OnPhysicalKey(WM_KEYDOWN, 0x5A, 52, false);
    QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow({20, 40}));
    QCOMPARE(m_log.Take(), (QStringList{"on 36", "on 26"}));

    if (toApplication) {
        QEvent deactivate(QEvent::ApplicationDeactivate);
        // Neither event is addressed to the keyboard: one goes to the application, the other to
        // the parent window. The keyboard has to notice both on its own.
        QCoreApplication::sendEvent(qApp, &deactivate);
    } else {
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(m_pView.get(), &deactivate);
    }
    QCOMPARE(m_log.Take(), (QStringList{"off 36", "off 26"}));
    QCOMPARE(m_pKeyboard->Keys().WhiteKeys()[7], 0);
    QCOMPARE(m_pKeyboard->Keys().WhiteKeys()[1], 0);

    // The button comes up after its note has ended. Neither this release nor a second deactivation
    // may send another note off.
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow({20, 40}));
    QEvent again(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &again);
    QVERIFY(m_log.events.isEmpty());
}

void CDulcoraWndTest::PopupTakingTheGrabReleasesTheKey() {
    m_pKeyboard->OnPhysicalKey(WM_KEYDOWN, 0x51, 24, false);
    // The pointer comes onto the key first, as a hand would bring it.
    QTest::mouseMove(Window(), QPoint(5, 5));
    QTest::mouseMove(Window(), InWindow({20, 40}));
    QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow({20, 40}));
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    menu.popup(m_pView->mapToGlobal(QPoint(300, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // The loss of the grab may arrive through the event loop, so the log is polled. It is read
    // directly because Take would empty it on every try.
    QTRY_COMPARE(m_log.events, (QStringList{"on 55", "on 26", "off 55", "off 26"}));
    QCOMPARE(m_pKeyboard->Keys().GetMouseKind(), 0);
    menu.close();
}

void CDulcoraWndTest::PopupReleasesTheHeldPcKey_data() {
    QTest::addColumn<bool>("comboList");
    QTest::newRow("menu") << false;
    QTest::newRow("list of a combo box") << true;
}

void CDulcoraWndTest::PopupReleasesTheHeldPcKey() {
    QFETCH(bool, comboList);
    // Created after the view and destroyed at the end of the test, before cleanup deletes its
    // parent.
    QComboBox combo(m_pView.get());
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo.show();
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    m_pKeyboard->OnPhysicalKey(WM_KEYDOWN, 0x5A, 52, false);
    QCOMPARE(m_log.Take(), QStringList{"on 36"});
    // A tooltip is a window of its own but takes neither the keys nor the mouse.
    QToolTip::showText(m_pView->mapToGlobal(QPoint(300, 20)), QStringLiteral("tip"), m_pView.get());
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(m_log.events.isEmpty());
    QToolTip::hideText();

    if (comboList) {
        combo.showPopup();
    } else {
        menu.popup(m_pView->mapToGlobal(QPoint(300, 20)));
    }
    // Checked without waiting: the note must have ended by the time the popup call returns.
    QCOMPARE(m_log.Take(), QStringList{"off 36"});
    QCOMPARE(m_pKeyboard->Keys().WhiteKeys()[7], 0);

    // Its key-up goes to the popup; closing the popup sends nothing more.
    combo.hidePopup();
    menu.close();
    QVERIFY(m_log.events.isEmpty());
}

QTEST_MAIN(CDulcoraWndTest)
#include "CDulcoraWndTest.moc"
