// tests/support/star_image.h: a small sky image with one star and a gnomonic description.
#pragma once
#include <cmath>

#include "support/fits_fixture.h"

// 40 x 30 pixels (x planes when naxis3 is given) of BITPIX 16: sky 100 and a star of 1000
// at 0-based (20, 15), which is also the reference pixel of an RA---TAN / DEC--TAN
// description at (10, 20) degrees, J2000, 0.001 degrees a pixel.
inline Bytes StarImage(int naxis3 = 0) {
    std::vector<long long> axes = {40, 30};
    if (naxis3) axes.push_back(naxis3);
    return MakeFits(16, axes,
                    [](long long i) {
                        long long x = i % 40, y = (i / 40) % 30;
                        double r2 = double((x - 20) * (x - 20) + (y - 15) * (y - 15));
                        return std::floor(100 + 900 * std::exp(-r2 / 4.0));
                    },
                    {StringCard("CTYPE1", "RA---TAN"), RealCard("CRPIX1", 21),
                     RealCard("CRVAL1", 10.0), RealCard("CDELT1", -0.001),
                     StringCard("CTYPE2", "DEC--TAN"), RealCard("CRPIX2", 16),
                     RealCard("CRVAL2", 20.0), RealCard("CDELT2", 0.001),
                     RealCard("EQUINOX", 2000.0)});
}
