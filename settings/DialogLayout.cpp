#include "settings/DialogLayout.h"

#include "framework/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// QLineEdit keeps this many pixels free on either side of its text, inside the frame.
constexpr int kLineEditTextMargin = 2;

QSize TextNeeds(QWidget& control) {
    auto* button = qobject_cast<QAbstractButton*>(&control);
    if (button == nullptr) {
        return control.sizeHint();
    }
    QStyleOptionButton option;
    option.initFrom(button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (qobject_cast<QPushButton*>(button) != nullptr) {
        // The size hint holds the style's minimum width of a button with text (80 pixels in
        // Fusion), which the templates' small buttons need not have: ask for the text alone.
        return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button);
    }
    // A check box's or radio's size hint keeps a few pixels after the text for a focus frame;
    // the templates' tight rows have none to spare.
    const QSize hint = button->sizeHint();
    option.text = button->text();
    option.rect = QRect(QPoint(), hint);
    const QStyle::SubElement contents = qobject_cast<QCheckBox*>(button) != nullptr
                                            ? QStyle::SE_CheckBoxContents
                                            : QStyle::SE_RadioButtonContents;
    const int room = button->style()->subElementRect(contents, &option, button).width();
    return {hint.width() - std::max(0, room - text.width()), hint.height()};
}

QRect Grown(QRect pixels, const QSize& needed, Qt::Edge keep) {
    const int height = std::max(pixels.height(), needed.height());
    const int width = std::max(pixels.width(), needed.width());
    const int left = keep == Qt::RightEdge ? pixels.right() + 1 - width : pixels.left();
    return {left, pixels.top() - (height - pixels.height()) / 2, width, height};
}

} // namespace

namespace DialogLayout {

QGroupBox* AddGroupBox(QWidget& parent, const QString& title, const QRect& units) {
    auto* box = new QGroupBox(title, &parent);
    Place(*box, units);
    box->lower();
    return box;
}

void Place(QWidget& control, const QRect& units) {
    control.setGeometry(DialogUnits::ToPixels(units));
}

void PlaceText(QWidget& control, const QRect& units, Qt::Edge keep) {
    control.setGeometry(Grown(DialogUnits::ToPixels(units), TextNeeds(control), keep));
}

void PlaceEdit(QLineEdit& edit, const QRect& units, const QString& widest, Qt::Edge keep) {
    const QRect pixels = DialogUnits::ToPixels(units);
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = pixels;
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QSize text(edit.fontMetrics().horizontalAdvance(widest) + 2 * kLineEditTextMargin,
                     edit.fontMetrics().height());
    const QSize needed = edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &edit);
    // Only wider: the template's height holds the text.
    edit.setGeometry(Grown(pixels, {needed.width(), pixels.height()}, keep));
}

void PlaceDropDownList(QComboBox& list, const QRect& units) {
    const QRect pixels = DialogUnits::ToPixels(units);
    const int closedHeight = list.sizeHint().height();
    list.setGeometry(pixels.x(), pixels.y(), pixels.width(), closedHeight);
    list.setMaxVisibleItems(
        std::max(1, (pixels.height() - closedHeight) / list.fontMetrics().height()));
}

} // namespace DialogLayout
