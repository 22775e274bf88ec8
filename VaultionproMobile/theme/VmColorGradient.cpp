/*
 * Paints a vertical gradient with a middle stop, at the factor, holding the channel-wise average
 * of the two ends.
 */
#include "VaultionproMobile/theme/VmColorGradient.h"

#include <QLinearGradient>
#include <QPainter>

void VmColorGradient::FillVertical(QPainter& painter, const QRect& area) const
{
    if (!IsValid() || area.isEmpty()) return;
    QLinearGradient blend(area.topLeft(), area.bottomLeft());
    blend.setColorAt(0, light);
    // Example: white and black ends with factor 0.5 put mid-grey on the half-way line.
    blend.setColorAt(factor, QColor::fromRgbF((light.redF() + dark.redF()) / 2, (light.greenF() + dark.greenF()) / 2,
                                              (light.blueF() + dark.blueF()) / 2));
    blend.setColorAt(1, dark);
    painter.fillRect(area, blend);
}
