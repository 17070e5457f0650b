#include "core/Centring.h"

#include <cmath>

QPoint centredIn(QSize outer, QSize inner)
{
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    const auto centre = [](int o, int i) { return int(std::nearbyint((o - i) / 2.0)); };
    return {centre(outer.width(), inner.width()), centre(outer.height(), inner.height())};
}
