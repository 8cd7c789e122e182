#include "app/JapaneseFont.h"

#include <QFontDatabase>

namespace tessly {

QStringList japaneseGothicFamilies()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("IPAPGothic"),    QStringLiteral("IPAexGothic"), QStringLiteral("VL PGothic"),
            QStringLiteral("TakaoPGothic")};
}

QFont japaneseGothicFont(int pointSize)
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : japaneseGothicFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QFont font(family, pointSize, QFont::Normal);
            font.setStyleHint(QFont::SansSerif);
            return font;
        }
    }
    QFont font;
    font.setPointSize(pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace tessly
