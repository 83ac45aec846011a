/*
 * Checks that each of the two dialog fonts asks for its own family first, at 9 points, and that Qt
 * then settles on IPAPGothic.
 */
#include "framework/DialogFonts.h"

#include <QFontInfo>
#include <QtTest>

class DialogFontsTest : public QObject {
    Q_OBJECT

private slots:
    void fontsFallBackToAnInstalledGothic_data();
    void fontsFallBackToAnInstalledGothic();
};

void DialogFontsTest::fontsFallBackToAnInstalledGothic_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("requested");
    QTest::newRow("pages") << DialogFonts::PGothic() << QStringLiteral("ＭＳ Ｐゴシック");
    QTest::newRow("form") << DialogFonts::UiGothic() << QStringLiteral("MS UI Gothic");
}

void DialogFontsTest::fontsFallBackToAnInstalledGothic() {
    QFETCH(QFont, font);
    QFETCH(QString, requested);
    QCOMPARE(font.families().value(0), requested);
    QCOMPARE(font.pointSize(), 9);
    // QFontInfo gives the font Qt really uses, not the one asked for, so the result depends on the
    // fonts installed where the test runs.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
}

QTEST_MAIN(DialogFontsTest)
#include "DialogFontsTest.moc"
