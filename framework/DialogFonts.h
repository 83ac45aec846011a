#pragma once

#include <QFont>

/// The two 9-point Japanese faces of Dulcora's windows, asked for by their Windows names and
/// falling back to the Gothic faces a Linux desktop has; a zoom enlarges them.
namespace DialogFonts {

/// The zoom in percent of the fonts asked for from now on; 100 at the start.
void SetZoom(int percent);

/// "ＭＳ Ｐゴシック": the settings pages and the bank select dialog.
QFont PGothic();
/// "MS UI Gothic": the form view and the version dialog.
QFont UiGothic();

} // namespace DialogFonts
