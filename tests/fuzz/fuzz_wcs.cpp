// Fuzzes the wcslib path: the input, cut into 80-character cards, is the header text of an
// image of two axes; the rule chooses the path, wcslib sets its description up, and a few
// pixels (inside, far outside, not finite) go to the sky and back in every equinox choice,
// with the texts the readout makes of them.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "coords/coordtext.h"
#include "coords/pixelsky.h"
#include "coords/wcsworld.h"
#include "fits/image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    const size_t cards = (size + 79) / 80;
    if (cards == 0 || cards > 1000) return 0;
    ImageDescriptor *d = MakeImageDescriptor(3);
    if (!d) return 0;
    d->headerCards = static_cast<char *>(std::calloc(cards * 80 + 1, 1));
    std::memset(d->headerCards, ' ', cards * 80);
    std::memcpy(d->headerCards, data, size);
    d->headerCardCount = static_cast<int32_t>(cards);
    FStringSetText(d->axes[0]->ctype, "RA---TAN");
    FStringSetText(d->axes[1]->ctype, "DEC--TAN");
    std::string reason;
    SetUpWorldPath(d, &reason);
    WorldDescriptionLine(d);
    const float inf = std::numeric_limits<float>::infinity();
    const float pixels[][3] = {{1, 1, 1},          {50.5f, 40, 2},        {-3e5f, 7e5f, 1},
                               {1e30f, -1e30f, 1}, {std::nanf(""), 1, 1}, {inf, -inf, 1}};
    for (const float equinox : {-1.0f, 1950.0f, 2000.0f}) {
        d->outputEquinox = equinox;
        for (const auto &pixel : pixels) {
            double world[3] = {0, 0, 0};
            PixelToSky(d, pixel, world);
            float x = 0, y = 0;
            SkyToPixel(d, world[0], world[1], &x, &y);
            for (int32_t axis = 0; axis < 3; ++axis) {
                char text[kCoordTextSize];
                FormatWorldValue(d, axis, world[axis], "RA---TAN", FormatAxisValue, text,
                                 sizeof text);
            }
        }
        char lon[kAxisTypeChars], lat[kAxisTypeChars];
        SkyAxisTypes(d, "RA---TAN", "DEC--TAN", lon, lat);
        double ra = 0, dec = 0;
        WcslibSkyReference(d, &ra, &dec);
        ImageEquinox(d, equinox);
    }
    KillImageDescriptor(d);
    return 0;
}
