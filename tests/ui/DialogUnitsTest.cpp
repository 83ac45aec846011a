/*
 * Pins down how dialog units become pixels: 7/4 across and 3/2 down, rounded to the nearest pixel
 * with halves going away from zero. One table of points drives both ToPixels and the two
 * single-axis functions, so they have to agree.
 */
#include "framework/DialogUnits.h"

#include <QtTest>

class DialogUnitsTest : public QObject {
    Q_OBJECT

private slots:
    void pointToPixels_data();
    void pointToPixels();
    void rectConvertsEachPartOnItsOwn();
};

void DialogUnitsTest::pointToPixels_data() {
    QTest::addColumn<QPoint>("units");
    QTest::addColumn<QPoint>("pixels");
    QTest::newRow("status display") << QPoint(85, 10) << QPoint(149, 15);
    QTest::newRow("keyboard") << QPoint(25, 100) << QPoint(44, 150);
    QTest::newRow("origin") << QPoint(0, 0) << QPoint(0, 0);
    // 2 × 7/4 is 3.5 and 1 × 3/2 is 1.5, so both axes meet a half here.
    QTest::newRow("halves round up") << QPoint(2, 1) << QPoint(4, 2);
    QTest::newRow("quarters round to nearest") << QPoint(1, 3) << QPoint(2, 5);
    QTest::newRow("negative halves round away from zero") << QPoint(-2, -1) << QPoint(-4, -2);
    QTest::newRow("page template") << QPoint(219, 129) << QPoint(383, 194);
}

void DialogUnitsTest::pointToPixels() {
    QFETCH(QPoint, units);
    QFETCH(QPoint, pixels);
    QCOMPARE(DialogUnits::ToPixels(units), pixels);
    QCOMPARE(DialogUnits::ToPixelsX(units.x()), pixels.x());
    QCOMPARE(DialogUnits::ToPixelsY(units.y()), pixels.y());
}

// Width and height are converted like the position, not as the far edge minus the near one,
// which would make this rectangle 3 × 1 pixels.
void DialogUnitsTest::rectConvertsEachPartOnItsOwn() {
    // The far edge would lie at 3 × 7/4 = 5.25, so 5 − 2 = 3 pixels wide; the width alone is 2 ×
    // 7/4 = 3.5, so 4.
    QCOMPARE(DialogUnits::ToPixels(QRect(1, 1, 2, 1)), QRect(2, 2, 4, 2));
    QCOMPARE(DialogUnits::ToPixels(QSize(25, 12)), QSize(44, 18));
}

QTEST_MAIN(DialogUnitsTest)
#include "DialogUnitsTest.moc"
