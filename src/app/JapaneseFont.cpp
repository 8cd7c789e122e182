#include "app/JapaneseFont.h"

#include <QFontDatabase>

namespace tessly {

QStringList japaneseGothicFamilies()
{
    // IPA P Gothic leads the Linux faces: its line is as tall as the Windows face's, so 12-point captions
    // fit the 17-pixel labels; Noto Sans CJK's taller line would cut the characters off.
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),   QStringLiteral("IPAPGothic"),
            QStringLiteral("TakaoPGothic"),  QStringLiteral("VL PGothic"), QStringLiteral("IPAexGothic"),
            QStringLiteral("Noto Sans CJK JP")};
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
