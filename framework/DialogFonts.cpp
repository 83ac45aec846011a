/*
 * Builds the windows' fonts at a size scaled by one shared zoom, which is read at each call, so a
 * font made earlier keeps its size.
 */
#include "framework/DialogFonts.h"

#include <QStringList>

namespace {

constexpr int kPointSize = 9;

int g_zoom = 100;

QFont GothicFont(const QString& family) {
    QFont font;
    font.setFamilies({family, QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    if (g_zoom == 100) {
        font.setPointSize(kPointSize);
    } else {
        // A zoom of 150 gives 13.5 points, which needs the fractional setter.
        font.setPointSizeF(kPointSize * g_zoom / 100.0);
    }
    return font;
}

} // namespace

namespace DialogFonts {

void SetZoom(int percent) {
    g_zoom = percent;
}

QFont PGothic() {
    return GothicFont(QStringLiteral("ＭＳ Ｐゴシック"));
}

QFont UiGothic() {
    return GothicFont(QStringLiteral("MS UI Gothic"));
}

} // namespace DialogFonts
