#include "display/CLayoutLegends.h"
#include "display/CFontLegendRasterizer.h"
#include "display/CKeyboardModel.h"
#include "framework/CKeyboardLayoutWatcher.h"

#include <QtTest>

#include <xkbcommon/xkbcommon-keysyms.h>

class CLayoutLegendsTest : public QObject {
    Q_OBJECT

private slots:
    void KeysymsGiveTheLegendsOfTheKeycaps();
    void ALegendWithoutAGlyphOfOurOwnIsTheFontsInkOnItsKey();
};

void CLayoutLegendsTest::KeysymsGiveTheLegendsOfTheKeycaps() {
    const struct {
        uint32_t plain;
        uint32_t shifted;
        const char* legend;
    } cases[] = {
        {XKB_KEY_a, XKB_KEY_A, "A"},
        {XKB_KEY_z, XKB_KEY_Z, "Z"},
        // The French number row types é with 2 on Shift: the keycap shows é, not É.
        {XKB_KEY_eacute, XKB_KEY_2, "é"},
        {XKB_KEY_ugrave, XKB_KEY_percent, "ù"},
        {XKB_KEY_ampersand, XKB_KEY_1, "&"},
        {XKB_KEY_semicolon, XKB_KEY_colon, ";"},
        {XKB_KEY_backslash, XKB_KEY_bar, "\\"},
        {XKB_KEY_dead_circumflex, XKB_KEY_dead_diaeresis, "^"},
        {XKB_KEY_dead_acute, XKB_KEY_dead_grave, "´"},
        {XKB_KEY_ssharp, XKB_KEY_question, "ß"},
        {XKB_KEY_Cyrillic_ef, XKB_KEY_Cyrillic_EF, "Ф"},
        {XKB_KEY_Tab, XKB_KEY_ISO_Left_Tab, ""},
        {XKB_KEY_Delete, XKB_KEY_Delete, ""},
        {XKB_KEY_NoSymbol, XKB_KEY_NoSymbol, ""},
    };
    for (const auto& c : cases) {
        QCOMPARE(
            QString::fromStdString(CKeyboardLayoutWatcher::LegendOfKeysyms(c.plain, c.shifted)),
            QString::fromUtf8(c.legend));
    }
}

void CLayoutLegendsTest::ALegendWithoutAGlyphOfOurOwnIsTheFontsInkOnItsKey() {
    CFontLegendRasterizer rasterizer;
    const LegendInk e = rasterizer.Rasterize("é");
    QVERIFY(e.width > 0 && e.width <= 11 && e.height > 0 && e.height <= 9);

    CKeyboardModel keys;
    keys.SetOctaves(6);
    const CSurface plain = keys.Compose();
    CLayoutLegends legends = CLayoutLegends::Empty();
    legends.Set('2', "é");    // black slot 19
    legends.Set('Z', "WWWW"); // white slot 7, wider than the key
    keys.SetLayoutLegends(legends);
    keys.SetShowPcKeys(true);
    // Without the font such legends are left out.
    QVERIFY(keys.Compose() == plain);

    keys.SetLegendRasterizer(&rasterizer);
    const CSurface shown = keys.Compose();
    // é in white ink, centred on the black key (columns 224 to 232), from row 3.
    const int left = 224 + (9 - e.width) / 2;
    for (int y = 0; y < 27; ++y) {
        for (int x = 224; x < 233; ++x) {
            const bool ink = x >= left && x < left + e.width && y >= 3 && y < 3 + e.height &&
                             e.At(x - left, y - 3);
            QCOMPARE(shown.Pixel(x, y), ink ? CSurface::kWhite : CSurface::kBlack);
        }
    }
    // The wide legend is cut to the inside of its key's frame, below the black keys and above
    // the mark of a key down: nothing of it reaches another key or the frame.
    bool inked = false;
    for (int y = 0; y < shown.Height(); ++y) {
        for (int x = 0; x < shown.Width(); ++x) {
            if (shown.Pixel(x, y) != plain.Pixel(x, y) && !(x >= 224 && x < 233 && y < 27)) {
                QVERIFY2(x >= 85 && x <= 95 && y >= 29 && y < 38,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                inked = true;
            }
        }
    }
    QVERIFY(inked);
}

QTEST_MAIN(CLayoutLegendsTest)
#include "CLayoutLegendsTest.moc"
