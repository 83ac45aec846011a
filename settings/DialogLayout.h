#pragma once

#include <QRect>
#include <Qt>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QString;
class QWidget;

/// Places the controls of Dulcora's dialog templates, whose positions are in dialog units.
/// Where a template is too small for Qt's widgets in the dialog font, a control grows just
/// enough: away from the edge it keeps, and for height around its vertical centre, so it keeps
/// its place and stays level with its neighbours.
namespace DialogLayout {

/// A group box of `parent` at `units`, beneath all of its controls, so that the ones it frames
/// keep the mouse.
QGroupBox* AddGroupBox(QWidget& parent, const QString& title, const QRect& units);
/// Puts `control` at `units` exactly.
void Place(QWidget& control, const QRect& units);
/// Puts a label, check box, radio or push button at `units`, grown to fit its text. A label
/// that names the control on its right keeps its right edge.
void PlaceText(QWidget& control, const QRect& units, Qt::Edge keep = Qt::LeftEdge);
/// Puts an edit box at `units`, grown to fit `widest`, the widest value it is meant to show.
void PlaceEdit(QLineEdit& edit, const QRect& units, const QString& widest,
               Qt::Edge keep = Qt::LeftEdge);
/// Puts a drop-down list at `units`, whose height is that of the opened list as in the
/// templates; the closed box takes the height its font needs.
void PlaceDropDownList(QComboBox& list, const QRect& units);

} // namespace DialogLayout
