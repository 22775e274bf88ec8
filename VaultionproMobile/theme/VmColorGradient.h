// A colour gradient of the program's themes: a dark and a light end read
// from the colour file, blended around a middle that the factor places.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// An end that the colour file lacks is an invalid colour.
struct VmColorGradient {
    QColor dark;
    QColor light;
    double factor = 0.5;

    bool IsValid() const { return dark.isValid() && light.isValid(); }
    // Fills the rectangle from the light end at its top to the dark end at
    // its bottom; nothing for an invalid gradient.
    void FillVertical(QPainter& painter, const QRect& area) const;
};
