/*
 * Checks the LCD display widget: where it sits, how it looks and how it repaints. A fresh display
 * is built for each test on a shown parent window, bound to the settings held by the test object.
 * Its picture is compared pixel by pixel with the page that CLcdPage composes from those same
 * settings, so a change in the page's drawing moves both sides together.
 */
#include "display/CMidiDatWnd.h"
#include "display/CLcdPage.h"
#include "settings/CSettings.h"

#include <QPaintEvent>
#include <QtTest>

#include <memory>

namespace {

// The copy is needed because a QImage built over foreign memory does not own it, and the surface
// may be gone before the comparison.
QImage ToImage(const CSurface& surface) {
    return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                  surface.Width() * 4, QImage::Format_RGB32)
        .copy();
}

// Records the area of every paint the display receives.
class CPaintLog : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            rects << static_cast<QPaintEvent*>(event)->rect();
        }
        // False lets the event go on to the display, which still paints.
        return false;
    }

    QList<QRect> rects;
};

} // namespace

class CMidiDatWndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void SitsAtItsPlaceWhiteAndWithoutFocus();
    void ShowsTheLcdPageOfTheSettings_data();
    void ShowsTheLcdPageOfTheSettings();
    void RepaintRequestPaintsTheWholeDisplay();

private:
    // One common pixel format on both sides, as images of different formats can compare unequal.
    QImage Grab() const {
        return m_pDisplay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    CSettings m_settings;
    std::unique_ptr<QWidget> m_pView;
    std::unique_ptr<CMidiDatWnd> m_pDisplay;
};

void CMidiDatWndTest::init() {
    m_settings = CSettings();
    m_pView = std::make_unique<QWidget>();
    m_pView->resize(400, 200);
    m_pDisplay = std::make_unique<CMidiDatWnd>(m_settings);
    m_pDisplay->CreateDisplay(m_pView.get(), 10, 85);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
}

void CMidiDatWndTest::cleanup() {
    // The display goes before its parent: a QWidget deletes the children it still has, which would
    // clash with the unique_ptr.
    m_pDisplay.reset();
    m_pView.reset();
}

void CMidiDatWndTest::SitsAtItsPlaceWhiteAndWithoutFocus() {
    QCOMPARE(m_pDisplay->geometry(), QRect(85, 10, 230, 80));
    QCOMPARE(m_pDisplay->focusPolicy(), Qt::NoFocus);
    QCOMPARE(m_pDisplay->m_crBack, 0xFFFFFFu);
    QCOMPARE(Grab().pixel(1, 1), 0xffffffffu);
    QCOMPARE(Grab().pixel(0, 0), 0xff000000u);
}

void CMidiDatWndTest::ShowsTheLcdPageOfTheSettings_data() {
    QTest::addColumn<unsigned>("crBack");
    QTest::addColumn<int>("seqState");
    QTest::addColumn<int>("channel");
    QTest::newRow("idle, orange") << 0x0080FFu << int(SEQ_IDLE) << 0;
    // Channels count from 0, so 15 is channel 16, whose program the test sets to 128.
    QTest::newRow("idle channel 16, green") << 0x1EDCB4u << int(SEQ_IDLE) << 15;
    QTest::newRow("playing") << 0x0080FFu << int(SEQ_PLAYING) << 0;
    QTest::newRow("closing") << 0x0080FFu << int(SEQ_CLOSING) << 0;
}

void CMidiDatWndTest::ShowsTheLcdPageOfTheSettings() {
    QFETCH(unsigned, crBack);
    QFETCH(int, seqState);
    QFETCH(int, channel);
    m_settings.seqState = seqState;
    m_settings.curChannel = static_cast<int8_t>(channel);
    m_settings.channels[15].program = 128;
    m_settings.curBar = 3;
    m_settings.curBeat = 2;
    m_pDisplay->m_crBack = crBack;

    CLcdPage expected(m_settings);
    QCOMPARE(Grab(), ToImage(expected.Compose(crBack)));
}

void CMidiDatWndTest::RepaintRequestPaintsTheWholeDisplay() {
    CPaintLog paints;
    m_pDisplay->installEventFilter(&paints);
    IRepaintRequest& request = *m_pDisplay;
    request.RequestRepaint();
    // A requested repaint may arrive later through the event loop, so the check keeps trying.
    QTRY_VERIFY(!paints.rects.isEmpty());
    QCOMPARE(paints.rects.last(), QRect(0, 0, 230, 80));
}

QTEST_MAIN(CMidiDatWndTest)
#include "CMidiDatWndTest.moc"
