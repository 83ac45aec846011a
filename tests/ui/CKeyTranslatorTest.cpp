/*
 * Checks how CKeyTranslator::VirtualKey turns a Qt key event into the virtual-key code of a place
 * on a Japanese keyboard. Each test gets its rows from the function of the same name ending in
 * _data, and Translate builds a bare QKeyEvent from them, so no widget takes part. In these rows a
 * nonzero keycode decides alone; with keycode 0 the Qt key, which stands for the legend, decides
 * instead. Keys that the program does not use give 0.
 */
#include "framework/CKeyTranslator.h"

#include <QKeyEvent>
#include <QtTest>

class CKeyTranslatorTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a test with its rows by name: the _data slot must be called exactly like the
    // test plus "_data", or the test runs without rows.
    void EveryUsedKeyByKeycodeAndByLegend_data();
    void EveryUsedKeyByKeycodeAndByLegend();
    void ShiftedLegendsNameTheirJisKey_data();
    void ShiftedLegendsNameTheirJisKey();
    void KeycodeDecidesWhateverTheLayoutSays_data();
    void KeycodeDecidesWhateverTheLayoutSays();
    void UnusedKeysGiveZero_data();
    void UnusedKeysGiveZero();
};

namespace {

// A keycode of 0 makes an event without a native code, as synthetic events have. The two zeros at
// the end are the native virtual key and native modifiers, which thus give no help in finding the
// key.
unsigned Translate(int key, quint32 keycode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, 0);
    return CKeyTranslator::VirtualKey(event);
}

} // namespace

// The columns are filled in the order they are added here, and each value must have exactly the
// type of its column, or QtTest stops the run.
void CKeyTranslatorTest::EveryUsedKeyByKeycodeAndByLegend_data() {
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<int>("key");
    QTest::addColumn<unsigned>("vk");
    struct Row {
        const char* name;
        quint32 keycode;
        int key;
        unsigned vk;
    };
    // No code in the last column occurs twice, so two keys mixed up cannot pass. The keycodes are
    // not one unbroken run: F10 is 76 but F11 is 95, and yen and ro lie far from their neighbours.
    static const Row rows[] = {
        {"1", 10, Qt::Key_1, 0x31},
        {"2", 11, Qt::Key_2, 0x32},
        {"3", 12, Qt::Key_3, 0x33},
        {"4", 13, Qt::Key_4, 0x34},
        {"5", 14, Qt::Key_5, 0x35},
        {"6", 15, Qt::Key_6, 0x36},
        {"7", 16, Qt::Key_7, 0x37},
        {"8", 17, Qt::Key_8, 0x38},
        {"9", 18, Qt::Key_9, 0x39},
        {"0", 19, Qt::Key_0, 0x30},
        {"-", 20, Qt::Key_Minus, 0xBD},
        {"^", 21, Qt::Key_AsciiCircum, 0xDE},
        {"yen", 132, Qt::Key_yen, 0xDC},
        {"Q", 24, Qt::Key_Q, 0x51},
        {"W", 25, Qt::Key_W, 0x57},
        {"E", 26, Qt::Key_E, 0x45},
        {"R", 27, Qt::Key_R, 0x52},
        {"T", 28, Qt::Key_T, 0x54},
        {"Y", 29, Qt::Key_Y, 0x59},
        {"U", 30, Qt::Key_U, 0x55},
        {"I", 31, Qt::Key_I, 0x49},
        {"O", 32, Qt::Key_O, 0x4F},
        {"P", 33, Qt::Key_P, 0x50},
        {"@", 34, Qt::Key_At, 0xC0},
        {"[", 35, Qt::Key_BracketLeft, 0xDB},
        {"A", 38, Qt::Key_A, 0x41},
        {"S", 39, Qt::Key_S, 0x53},
        {"D", 40, Qt::Key_D, 0x44},
        {"F", 41, Qt::Key_F, 0x46},
        {"G", 42, Qt::Key_G, 0x47},
        {"H", 43, Qt::Key_H, 0x48},
        {"J", 44, Qt::Key_J, 0x4A},
        {"K", 45, Qt::Key_K, 0x4B},
        {"L", 46, Qt::Key_L, 0x4C},
        {";", 47, Qt::Key_Semicolon, 0xBB},
        {":", 48, Qt::Key_Colon, 0xBA},
        {"]", 51, Qt::Key_BracketRight, 0xDD},
        {"Z", 52, Qt::Key_Z, 0x5A},
        {"X", 53, Qt::Key_X, 0x58},
        {"C", 54, Qt::Key_C, 0x43},
        {"V", 55, Qt::Key_V, 0x56},
        {"B", 56, Qt::Key_B, 0x42},
        {"N", 57, Qt::Key_N, 0x4E},
        {"M", 58, Qt::Key_M, 0x4D},
        {",", 59, Qt::Key_Comma, 0xBC},
        {".", 60, Qt::Key_Period, 0xBE},
        {"/", 61, Qt::Key_Slash, 0xBF},
        {"ro", 97, Qt::Key_Backslash, 0xE2},
        {"F1", 67, Qt::Key_F1, 0x70},
        {"F2", 68, Qt::Key_F2, 0x71},
        {"F3", 69, Qt::Key_F3, 0x72},
        {"F4", 70, Qt::Key_F4, 0x73},
        {"F5", 71, Qt::Key_F5, 0x74},
        {"F6", 72, Qt::Key_F6, 0x75},
        {"F7", 73, Qt::Key_F7, 0x76},
        {"F8", 74, Qt::Key_F8, 0x77},
        {"F9", 75, Qt::Key_F9, 0x78},
        {"F10", 76, Qt::Key_F10, 0x79},
        {"F11", 95, Qt::Key_F11, 0x7A},
        {"F12", 96, Qt::Key_F12, 0x7B},
        {"left", 113, Qt::Key_Left, 0x25},
        {"right", 114, Qt::Key_Right, 0x27},
    };
    for (const Row& row : rows) {
        QTest::newRow(row.name) << row.keycode << row.key << row.vk;
    }
}

// Tries each key in four ways: keycode and legend together, the keycode with an unknown legend,
// the legend with no keycode, and the legend with Shift and Control held. Z, for one, has to give
// 0x5A from 52 alone and from Key_Z alone.
void CKeyTranslatorTest::EveryUsedKeyByKeycodeAndByLegend() {
    QFETCH(quint32, keycode);
    QFETCH(int, key);
    QFETCH(unsigned, vk);
    QCOMPARE(Translate(key, keycode), vk);
    QCOMPARE(Translate(Qt::Key_unknown, keycode), vk);
    QCOMPARE(Translate(key, 0), vk);
    QCOMPARE(Translate(key, 0, Qt::ShiftModifier | Qt::ControlModifier), vk);
}

void CKeyTranslatorTest::ShiftedLegendsNameTheirJisKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<unsigned>("vk");
    // The cast is needed because a Qt::Key would not match the int column, just as the u suffix
    // makes the codes unsigned.
    QTest::newRow("!") << int(Qt::Key_Exclam) << 0x31u;
    QTest::newRow("\"") << int(Qt::Key_QuoteDbl) << 0x32u;
    QTest::newRow("#") << int(Qt::Key_NumberSign) << 0x33u;
    QTest::newRow("$") << int(Qt::Key_Dollar) << 0x34u;
    QTest::newRow("%") << int(Qt::Key_Percent) << 0x35u;
    QTest::newRow("&") << int(Qt::Key_Ampersand) << 0x36u;
    QTest::newRow("'") << int(Qt::Key_Apostrophe) << 0x37u;
    QTest::newRow("(") << int(Qt::Key_ParenLeft) << 0x38u;
    // Shift+9 on a Japanese keyboard, so it gives the code of the 9 key; a US keyboard has this
    // sign on 0.
    QTest::newRow(")") << int(Qt::Key_ParenRight) << 0x39u;
    QTest::newRow("=") << int(Qt::Key_Equal) << 0xBDu;
    QTest::newRow("~") << int(Qt::Key_AsciiTilde) << 0xDEu;
    QTest::newRow("|") << int(Qt::Key_Bar) << 0xDCu;
    QTest::newRow("`") << int(Qt::Key_QuoteLeft) << 0xC0u;
    QTest::newRow("{") << int(Qt::Key_BraceLeft) << 0xDBu;
    QTest::newRow("+") << int(Qt::Key_Plus) << 0xBBu;
    QTest::newRow("*") << int(Qt::Key_Asterisk) << 0xBAu;
    QTest::newRow("}") << int(Qt::Key_BraceRight) << 0xDDu;
    QTest::newRow("<") << int(Qt::Key_Less) << 0xBCu;
    QTest::newRow(">") << int(Qt::Key_Greater) << 0xBEu;
    QTest::newRow("?") << int(Qt::Key_Question) << 0xBFu;
    QTest::newRow("_") << int(Qt::Key_Underscore) << 0xE2u;
}

void CKeyTranslatorTest::ShiftedLegendsNameTheirJisKey() {
    QFETCH(int, key);
    QFETCH(unsigned, vk);
    // The keycode is 0 here, so the legend has to be enough: "!" gives 0x31, the same code as "1"
    // does.
    QCOMPARE(Translate(key, 0, Qt::ShiftModifier), vk);
}

void CKeyTranslatorTest::KeycodeDecidesWhateverTheLayoutSays_data() {
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<int>("key");
    QTest::addColumn<unsigned>("vk");
    // What a US layout reports for the JIS places, and a German one for Y and Z.
    QTest::newRow("us ' is JIS :") << 48u << int(Qt::Key_Apostrophe) << 0xBAu;
    // The legend alone would give 0xBD, as "=" is the shifted "-" of a Japanese keyboard; keycode
    // 21 has to win and give 0xDE.
    QTest::newRow("us = is JIS ^") << 21u << int(Qt::Key_Equal) << 0xDEu;
    QTest::newRow("us \\ is JIS ]") << 51u << int(Qt::Key_Backslash) << 0xDDu;
    QTest::newRow("us [ is JIS @") << 34u << int(Qt::Key_BracketLeft) << 0xC0u;
    QTest::newRow("us ] is JIS [") << 35u << int(Qt::Key_BracketRight) << 0xDBu;
    QTest::newRow("de Z is the Y place") << 29u << int(Qt::Key_Z) << 0x59u;
    // The keycode wins over a letter too: without it Key_Y would give 0x59.
    QTest::newRow("de Y is the Z place") << 52u << int(Qt::Key_Y) << 0x5Au;
}

void CKeyTranslatorTest::KeycodeDecidesWhateverTheLayoutSays() {
    QFETCH(quint32, keycode);
    QFETCH(int, key);
    QFETCH(unsigned, vk);
    QCOMPARE(Translate(key, keycode), vk);
}

void CKeyTranslatorTest::UnusedKeysGiveZero_data() {
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<int>("key");
    // The modifiers travel as a plain int and are turned back into Qt flags in the test.
    QTest::addColumn<int>("modifiers");
    QTest::newRow("space") << 65u << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("home") << 110u << int(Qt::Key_Home) << int(Qt::NoModifier);
    QTest::newRow("keypad left") << 83u << int(Qt::Key_Left) << int(Qt::KeypadModifier);
    // The keypad flag alone makes the difference here: the same Key_Left without it gives 0x25.
    QTest::newRow("synthetic keypad left") << 0u << int(Qt::Key_Left) << int(Qt::KeypadModifier);
    QTest::newRow("shift") << 50u << int(Qt::Key_Shift) << int(Qt::NoModifier);
    QTest::newRow("keypad 1") << 87u << int(Qt::Key_1) << int(Qt::KeypadModifier);
    QTest::newRow("synthetic keypad 1") << 0u << int(Qt::Key_1) << int(Qt::KeypadModifier);
    QTest::newRow("synthetic space") << 0u << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("synthetic F13") << 0u << int(Qt::Key_F13) << int(Qt::NoModifier);
    // Key_Less without a keycode gives 0xBC, so this row shows that a keycode outside the table
    // does not fall back to the legend.
    QTest::newRow("ISO key left of Z") << 94u << int(Qt::Key_Less) << int(Qt::NoModifier);
}

void CKeyTranslatorTest::UnusedKeysGiveZero() {
    QFETCH(quint32, keycode);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // 0 is free to mean "no key of ours", since no used key has that code.
    QCOMPARE(Translate(key, keycode, Qt::KeyboardModifiers(modifiers)), 0u);
}

// Makes the application object and runs the private slots. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(CKeyTranslatorTest)
#include "CKeyTranslatorTest.moc"
