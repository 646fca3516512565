// SPDX-License-Identifier: MIT
#pragma once
// The font of both windows.
#include <QFont>

// The windows were laid out for "MS Sans Serif" in pixel sizes; Liberation Sans, or the
// desktop's sans-serif font when it is missing, stands in for it at the same sizes.
inline QFont sansSerifFont(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}
