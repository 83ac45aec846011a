/*
 * Tests a control with two arrows by pressing its tool buttons and recording its scrolled signal
 * with a spy. Take() empties the spy into pairs of code and position, so each comparison sees just
 * the signals since the last one. The cases cover stepping, stopping at the bounds, reversed
 * ranges, the repeat of a held arrow and the layout of the two arrows.
 */
#include "framework/CUpDownCtrl.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Null when the control has no arrow of that direction; the stepping test checks for it before
// pressing.
QToolButton* Arrow(CUpDownCtrl& control, Qt::ArrowType arrow) {
    for (QToolButton* button : control.findChildren<QToolButton*>()) {
        if (button->arrowType() == arrow) {
            return button;
        }
    }
    return nullptr;
}

using Notifications = QList<QPair<int, int>>;

Notifications Take(QSignalSpy& spy) {
    Notifications notifications;
    for (const QList<QVariant>& arguments : spy) {
        notifications.append({arguments.at(0).toInt(), arguments.at(1).toInt()});
    }
    // Without this the next call would report the old signals again.
    spy.clear();
    return notifications;
}

} // namespace

class CUpDownCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void clickSteps_data();
    void clickSteps();
    void aHeldArrowRepeatsAndEndsOnce();
    void positionStaysInTheRange();
    void arrowsShareEvenASmallControl();
};

void CUpDownCtrlTest::clickSteps_data() {
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("arrow");
    // One expected position for each click. From 14 in 0 to 15, two clicks to the right give 15
    // and 15. In the reversed range 10 to 0, right moves towards 0, so 1 gives 0 and 0.
    QTest::addColumn<QList<int>>("positions");

    const int left = Qt::LeftArrow;
    const int right = Qt::RightArrow;
    QTest::newRow("right steps up") << 0 << 15 << 0 << right << QList<int>{1, 2};
    QTest::newRow("left steps down") << 0 << 15 << 2 << left << QList<int>{1, 0};
    QTest::newRow("no wrap at the lower end") << 0 << 15 << 1 << left << QList<int>{0, 0, 0};
    QTest::newRow("no wrap at the upper end") << 0 << 15 << 14 << right << QList<int>{15, 15};
    QTest::newRow("negative range, lower end") << -24 << 24 << -23 << left << QList<int>{-24, -24};
    QTest::newRow("negative range, upper end") << -24 << 24 << 23 << right << QList<int>{24, 24};
    QTest::newRow("reversed range, right counts down") << 10 << 0 << 1 << right << QList<int>{0, 0};
    QTest::newRow("reversed range, left counts up") << 10 << 0 << 9 << left << QList<int>{10, 10};
}

// Each click reports the position, also when it stayed at a bound, and then the end of scroll.
void CUpDownCtrlTest::clickSteps() {
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, start);
    QFETCH(int, arrow);
    QFETCH(QList<int>, positions);

    CUpDownCtrl control;
    control.SetRange(lower, upper);
    control.SetPos(start);
    control.show();
    QSignalSpy spy(&control, &CUpDownCtrl::scrolled);
    QToolButton* button = Arrow(control, static_cast<Qt::ArrowType>(arrow));
    QVERIFY(button != nullptr);

    for (int expected : positions) {
        // The step is due on the press and the end of scroll on the release, so the two are
        // checked apart.
        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(Take(spy), (Notifications{{CUpDownCtrl::kThumbPosition, expected}}));
        QCOMPARE(control.GetPos(), expected);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(Take(spy), (Notifications{{CUpDownCtrl::kEndScroll, expected}}));
    }
}

void CUpDownCtrlTest::aHeldArrowRepeatsAndEndsOnce() {
    CUpDownCtrl control;
    control.SetRange(0, 127);
    control.SetPos(64);
    control.show();
    QSignalSpy spy(&control, &CUpDownCtrl::scrolled);
    QToolButton* up = Arrow(control, Qt::RightArrow);

    QTest::mousePress(up, Qt::LeftButton);
    // Three signals with the button still down mean that at least two came from the repeat.
    QTRY_VERIFY(spy.size() >= 3);
    QTest::mouseRelease(up, Qt::LeftButton);
    // Time for a repeat that outlived the release to show up as an extra signal, which the checks
    // below would reject.
    QTest::qWait(250);

    const Notifications notifications = Take(spy);
    // All but the last must be steps with no gaps: from 64 they run 65, 66, 67 and on.
    for (qsizetype i = 0; i + 1 < notifications.size(); ++i) {
        QCOMPARE(notifications[i].first, int{CUpDownCtrl::kThumbPosition});
        QCOMPARE(notifications[i].second, 65 + i);
    }
    // The end of scroll carries the position of the last step, so it moves nothing itself.
    QCOMPARE(
        notifications.last(),
        (QPair<int, int>{CUpDownCtrl::kEndScroll, notifications[notifications.size() - 2].second}));
}

void CUpDownCtrlTest::positionStaysInTheRange() {
    CUpDownCtrl control;
    control.SetRange(1, 127);
    // No position has been set yet, so this shows that the range alone brings it to 1.
    QCOMPARE(control.GetPos(), 1);
    control.SetPos(200);
    QCOMPARE(control.GetPos(), 127);
    control.SetPos(-5);
    QCOMPARE(control.GetPos(), 1);
    // With the bounds reversed, the limits are still the smaller and the larger value: 11 becomes
    // 10 and -1 becomes 0.
    control.SetRange(10, 0);
    control.SetPos(11);
    QCOMPARE(control.GetPos(), 10);
    control.SetPos(-1);
    QCOMPARE(control.GetPos(), 0);
}

// The panel's controls are 25 × 12 dialog units, smaller than a tool button likes to be.
void CUpDownCtrlTest::arrowsShareEvenASmallControl() {
    QWidget panel;
    auto* control = new CUpDownCtrl(&panel);
    control->setGeometry(10, 10, 44, 18);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The width of 44 is split into 22 and 22, and both arrows take the full height of 18.
    QCOMPARE(Arrow(*control, Qt::LeftArrow)->geometry(), QRect(0, 0, 22, 18));
    QCOMPARE(Arrow(*control, Qt::RightArrow)->geometry(), QRect(22, 0, 22, 18));
}

QTEST_MAIN(CUpDownCtrlTest)
#include "CUpDownCtrlTest.moc"
