#pragma once

#include <QFont>

/// The two 9-point Japanese faces of Dulcora's windows, asked for by their Windows names and
/// falling back to the Gothic faces a Linux desktop has.
namespace DialogFonts {

/// "ＭＳ Ｐゴシック": the settings pages and the bank select dialog.
QFont PGothic();
/// "MS UI Gothic": the form view and the version dialog.
QFont UiGothic();

} // namespace DialogFonts
