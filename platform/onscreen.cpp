/*
 * Places a window by integer arithmetic: centring first, then clamping.
 */
#include "platform/onscreen.h"

#include <algorithm>

ScreenRect KeepInside(ScreenRect r, const ScreenRect &area) {
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    // Width was cut first, so the upper bound cannot fall below area.x: in 0 to 1000, width 300 at
    // x 900 moves to 700.
    r.x = std::min(std::max(r.x, area.x), area.x + area.width - r.width);
    r.y = std::min(std::max(r.y, area.y), area.y + area.height - r.height);
    return r;
}

ScreenRect CentredOn(const ScreenRect &owner, int width, int height, const ScreenRect &area) {
    const ScreenRect &around = owner.width > 0 && owner.height > 0 ? owner : area;
    ScreenRect r = {around.x + (around.width - width) / 2, around.y + (around.height - height) / 2,
                    width, height};
    return KeepInside(r, area);
}
