#include "shell/Centring.h"

#include <cmath>

namespace {

int roundHalfEven(double value)
{
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff > 0.5)
        return int(down) + 1;
    if (diff < 0.5)
        return int(down);
    return std::fmod(down, 2.0) == 0.0 ? int(down) : int(down) + 1;
}

} // namespace

QPoint centredPanelOrigin(QSize monitor)
{
    return {roundHalfEven((monitor.width() - MainPanelWidth) / 2.0),
            roundHalfEven((monitor.height() - MainPanelHeight) / 2.0)};
}
