// platform/onscreen.h: where a new window goes so that the whole of it can be seen.
#pragma once

struct ScreenRect {
    int x, y, width, height;
};

// rect made no larger than area, then moved the least way that puts it inside area.
ScreenRect KeepInside(ScreenRect rect, const ScreenRect &area);

// A window of width x height centred on owner (on area's middle when owner is empty),
// then kept inside area.
ScreenRect CentredOn(const ScreenRect &owner, int width, int height, const ScreenRect &area);
