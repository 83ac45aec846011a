#include "framework/DialogFonts.h"

#include <QStringList>

namespace {

constexpr int kPointSize = 9;

QFont GothicFont(const QString& family) {
    QFont font;
    font.setFamilies({family, QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPointSize(kPointSize);
    return font;
}

} // namespace

namespace DialogFonts {

QFont PGothic() {
    return GothicFont(QStringLiteral("ＭＳ Ｐゴシック"));
}

QFont UiGothic() {
    return GothicFont(QStringLiteral("MS UI Gothic"));
}

} // namespace DialogFonts
