/*
 * Computes how much each control must grow, passes that growth on to the controls right of it and
 * below it, and then sizes the dialog around the result. The two directions are settled
 * separately, and both compare the template's places, never the moved ones. Controls across the
 * dialog come last, since their width follows from the dialog's final width.
 */
#include "ui/dialogfit.h"

#include <algorithm>
#include <numeric>

namespace {

// The ranges are half open: rows 0 to 10 and 10 to 20 only touch and do not count as sharing any.
bool Overlap(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

}  // namespace

FittedDialog FitDialogLayout(const std::vector<FitControl> &in, int width, int height, int minWidth,
                             int maxWidth) {
    const size_t n = in.size();
    std::vector<int> growW(n), growH(n), moveX(n, 0), moveY(n, 0);
    for (size_t i = 0; i < n; ++i) {
        growW[i] = in[i].acrossDialog ? 0 : std::max(0, in[i].needWidth - in[i].width);
        growH[i] = std::max(0, in[i].needHeight - in[i].height);
    }
    // What moves a control depends only on controls that start before it: take them in
    // order of their start.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&in](size_t a, size_t b) { return in[a].x < in[b].x; });
    for (size_t j : order)
        for (size_t i = 0; i < n; ++i) {
            const FitControl &a = in[i], &b = in[j];
            if (i == j || a.acrossDialog || b.acrossDialog || a.x + a.width > b.x) continue;
            if (!Overlap(a.y, a.y + a.height, b.y, b.y + b.height)) continue;
            // The largest push counts, not the sum. A label at x 10, 40 wide and needing 55,
            // pushes an edit at x 60 by 15; if that edit grows by 5, a button right of both moves
            // by 20.
            moveX[j] = std::max(moveX[j], moveX[i] + growW[i]);
        }
    std::stable_sort(order.begin(), order.end(),
                     [&in](size_t a, size_t b) { return in[a].y < in[b].y; });
    for (size_t j : order)
        for (size_t i = 0; i < n; ++i) {
            const FitControl &a = in[i], &b = in[j];
            if (i == j || a.y + a.height > b.y) continue;
            // A control across the dialog spans all columns, so it pushes down whatever lies below
            // it and is itself pushed by whatever lies above.
            if (!a.acrossDialog && !b.acrossDialog &&
                !Overlap(a.x, a.x + a.width, b.x, b.x + b.width))
                continue;
            moveY[j] = std::max(moveY[j], moveY[i] + growH[i]);
        }

    FittedDialog out;
    out.controls = in;
    int right = 0, bottom = 0, newRight = 0, newBottom = 0;
    for (size_t i = 0; i < n; ++i) {
        FitControl &c = out.controls[i];
        right = std::max(right, in[i].x + in[i].width);
        bottom = std::max(bottom, in[i].y + in[i].height);
        c.x += moveX[i];
        c.y += moveY[i];
        c.width += growW[i];
        c.height += growH[i];
        if (!c.acrossDialog) newRight = std::max(newRight, c.x + c.width);
        newBottom = std::max(newBottom, c.y + c.height);
    }
    // The template's margins are measured before anything moved; a control reaching past the
    // dialog's edge counts as margin 0.
    const int marginRight = std::max(0, width - right), marginBottom = std::max(0, height - bottom);
    out.width = std::max({width, newRight + marginRight, minWidth});
    // A text needing 300 where the template gives 180 in a dialog 200 wide asks for 300 + 20 =
    // 320.
    for (const FitControl &c : in)
        if (c.acrossDialog) out.width = std::max(out.width, c.needWidth + (width - c.width));
    // A limit below the template's width is raised to that width, so the cap cannot shrink the
    // dialog.
    if (maxWidth > 0) out.width = std::min(out.width, std::max(maxWidth, width));
    out.height = std::max(height, newBottom + marginBottom);
    for (size_t i = 0; i < n; ++i)
        if (in[i].acrossDialog) out.controls[i].width = in[i].width + (out.width - width);
    return out;
}
