/*
 * Converts between plate pixels and sky positions through a polynomial plate model, and derives a
 * simple linear description of an image from it. Pixel to sky is direct: pixel to millimetres,
 * DssPlateModel to standard coordinates, then the inverse gnomonic projection. Sky to pixel
 * projects the position first and then inverts the polynomial by Newton iteration, using the
 * derivatives DssPlateModel returns along with the values. DssEquivalentArc calls both directions
 * around the image centre to measure rotation and scale. Units change along the way (microns,
 * millimetres, arcsec, radians, degrees), so each scale factor belongs to its step.
 */
#include "coords/dss.h"

#include <cfloat>
#include <cmath>

#include "fits/fstring.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kCond2r = kPi / 180;       // degrees to radians
constexpr double kCons2r = kCond2r / 3600;  // arcsec to radians
constexpr double kArcsecPerRadian = 648000 / kPi;

// The cosine of the angle between the position and the plate centre, the denominator of
// the gnomonic standard coordinates.
double CosineFromCentre(double plateRa, double plateDec, double ra, double dec) {
    const double dec0 = plateDec * kCond2r, d = dec * kCond2r;
    const double dra = (ra - plateRa) * kCond2r;
    // 1 at the plate centre, 0 at 90 degrees from it and negative beyond; DssSkyToPixel relies on
    // that sign.
    return std::sin(d) * std::sin(dec0) + std::cos(d) * std::cos(dec0) * std::cos(dra);
}

// Clamps because converting a double beyond float range is undefined. A NaN fails both comparisons
// and passes through, so DssSkyToPixel replaces non-finite pixels before calling.
float ToFloat(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

}  // namespace

// The four derivatives are written out by hand from the two polynomials, and DssSkyToPixel uses
// them as its Jacobian, so a changed term must change in both places. For example a[11] * x * r2
// is x^3 + x*y^2, which is why a[11] appears in *fx both with 3 * x2 and with y2.
void DssPlateModel(const double *a, const double *b, double x, double y, double *f, double *g,
                   double *fx, double *fy, double *gx, double *gy) {
    // a[k - 1] is Ak, b[k - 1] is Bk.
    const double x2 = x * x, y2 = y * y, xy = x * y;
    const double r2 = x2 + y2;
    *f = a[0] * x + a[1] * y + a[2] + a[3] * x2 + a[4] * xy + a[5] * y2 + a[6] * r2 +
         a[7] * x2 * x + a[8] * x2 * y + a[9] * x * y2 + a[10] * y2 * y + a[11] * x * r2 +
         a[12] * x * r2 * r2;
    // eta mirrors xi: its first-order term multiplies y, B9 x*y^2 and B10 x^2*y.
    *g = b[0] * y + b[1] * x + b[2] + b[3] * y2 + b[4] * xy + b[5] * x2 + b[6] * r2 +
         b[7] * y2 * y + b[8] * x * y2 + b[9] * x2 * y + b[10] * x2 * x + b[11] * y * r2 +
         b[12] * y * r2 * r2;
    *fx = a[0] + 2 * (a[3] + a[6]) * x + 3 * (a[7] + a[11]) * x2 + a[4] * y + (a[9] + a[11]) * y2 +
          2 * a[8] * xy + a[12] * r2 * (r2 + 4 * x2);
    *fy = a[1] + 2 * (a[5] + a[6]) * y + 3 * a[10] * y2 + a[4] * x + a[8] * x2 +
          2 * (a[9] + a[11]) * xy + 4 * a[12] * xy * r2;
    *gx = b[1] + 2 * (b[5] + b[6]) * x + 3 * b[10] * x2 + b[4] * y + b[8] * y2 +
          2 * (b[9] + b[11]) * xy + 4 * b[12] * xy * r2;
    *gy = b[0] + 2 * (b[3] + b[6]) * y + 3 * (b[7] + b[11]) * y2 + b[4] * x + (b[9] + b[11]) * x2 +
          2 * b[8] * xy + b[12] * r2 * (r2 + 4 * y2);
}

void DssPixelToSky(float xPixelSize, float yPixelSize, double plateRa, double plateDec, double ppo3,
                   double ppo6, const double *amdx, const double *amdy, float x, float y,
                   double *ra, double *dec) {
    // Microns to millimetres. Plate x runs against pixel x, hence the reversed subtraction, while
    // y runs with it. The casts make the products double; in float they would lose digits.
    // DssSkyToPixel undoes exactly these two lines.
    const double xmm = (ppo3 - static_cast<double>(x) * xPixelSize) / 1000;
    const double ymm = (static_cast<double>(y) * yPixelSize - ppo6) / 1000;
    double xi, eta, fx, fy, gx, gy;
    DssPlateModel(amdx, amdy, xmm, ymm, &xi, &eta, &fx, &fy, &gx, &gy);
    xi *= kCons2r;
    eta *= kCons2r;
    const double dec0 = plateDec * kCond2r;
    const double ctan = std::tan(dec0), ccos = std::cos(dec0);
    // Shared denominator of the inverse gnomonic formulas. At xi = eta = 0 it is 1, and the
    // results are the plate centre itself.
    const double f = 1 - eta * ctan;
    double r = std::atan(xi / ccos / f) / kCond2r + plateRa;
    double d = std::atan(std::cos((r - plateRa) * kCond2r) * (eta + ctan) / f) / kCond2r;
    // Beyond the pole the arctangents land in the wrong half of the sphere.
    if (std::fabs(plateDec - d) > 90) {
        // With the centre at 89.5 and a point 1 degree north of it, the arctangent gives -89.5;
        // mirrored it is 89.5, on the meridian 180 degrees away.
        d = -d;
        r = r > 180 ? r - 180 : r + 180;
    }
    *ra = r;
    *dec = d;
}

void DssStandardCoords(double plateRa, double plateDec, double ra, double dec, double *xi,
                       double *eta) {
    const double dec0 = plateDec * kCond2r, d = dec * kCond2r;
    const double dra = (ra - plateRa) * kCond2r;
    // Carries the arcsec conversion as well as the projection. On the centre's own meridian *eta
    // comes to the tangent of the declination difference, in arcsec.
    const double div = kArcsecPerRadian / CosineFromCentre(plateRa, plateDec, ra, dec);
    *xi = std::cos(d) * std::sin(dra) * div;
    *eta = (std::sin(d) * std::cos(dec0) - std::cos(d) * std::sin(dec0) * std::cos(dra)) * div;
}

int16_t DssSkyToPixel(float plateScale, float xPixelSize, float yPixelSize, double plateRa,
                      double plateDec, double ppo3, double ppo6, const double *amdx,
                      const double *amdy, double ra, double dec, float *x, float *y) {
    *x = kDssNoPixel;
    *y = kDssNoPixel;
    // On the far hemisphere the standard coordinates are those of the opposite point,
    // which could lie on the plate: such a position has no pixel.
    const double cosc = CosineFromCentre(plateRa, plateDec, ra, dec);
    if (!std::isfinite(ra) || !std::isfinite(dec) || !std::isfinite(cosc) || cosc <= 0) return 1;

    // A hundredth of a pixel in millimetres: 25 microns give 0.00025. A pixel size of 0 makes this
    // 0, which no step can fall below, so the pass limit then ends the loop.
    const double tol = std::fmin(xPixelSize, yPixelSize) / 100 / 1000;
    double xi, eta;
    DssStandardCoords(plateRa, plateDec, ra, dec, &xi, &eta);
    double xmm = xi / plateScale, ymm = eta / plateScale;
    // A plateScale of 0 lands here with infinity or NaN; both coordinates restart at the centre
    // together.
    if (!std::isfinite(xmm) || !std::isfinite(ymm)) xmm = ymm = 0;

    int16_t status = 0;
    for (int i = 0; i <= 50; ++i) {
        double f, g, fx, fy, gx, gy;
        DssPlateModel(amdx, amdy, xmm, ymm, &f, &g, &fx, &fy, &gx, &gy);
        // Solves the two linear equations for the step that cancels the remaining errors in xi and
        // eta. With fx = gy = 50, no cross terms and an xi error of 100 arcsec, dx is 100 * 50 /
        // 2500 = 2 mm.
        const double det = fx * gy - fy * gx;
        const double dx = ((xi - f) * gy - (eta - g) * fy) / det;
        const double dy = ((eta - g) * fx - (xi - f) * gx) / det;
        // No step to take: keep the estimate rather than turn it into NaN or infinity.
        if (det == 0 || !std::isfinite(dx) || !std::isfinite(dy)) {
            status = 2;
            break;
        }
        xmm += dx;
        ymm += dy;
        // Tested after the step is applied, so the last small correction is kept. Running out of
        // passes leaves status at 0.
        if (std::fabs(dx) < tol && std::fabs(dy) < tol) break;
    }

    double px = (ppo3 - 1000 * xmm) / xPixelSize;
    double py = (1000 * ymm + ppo6) / yPixelSize;
    // Each axis is checked by itself, so a bad one is zeroed without losing the other's estimate.
    if (xPixelSize == 0 || !std::isfinite(px)) {
        px = 0;
        status = 2;
    }
    if (yPixelSize == 0 || !std::isfinite(py)) {
        py = 0;
        status = 2;
    }
    *x = ToFloat(px);
    *y = ToFloat(py);
    return status;
}

void DssEquivalentArc(float xPixelSize, float yPixelSize, double plateRa, double plateDec,
                      const double *ppo, const double *amdx, const double *amdy, const float *cnpix,
                      int32_t naxis1, int32_t naxis2, float plateScale, FString *const ctype[2],
                      float cdelt[2], float crpix[2], float crota[2], double crval[2]) {
    const double ppo3 = ppo[2], ppo6 = ppo[5];
    FStringSetText(ctype[0], "RA---ARC");
    FStringSetText(ctype[1], "DEC--ARC");
    // Integer division: 301 pixels give 150, not 150.5.
    crpix[0] = static_cast<float>(naxis1 / 2);
    crpix[1] = static_cast<float>(naxis2 / 2);
    crota[0] = 0;

    // Image pixel to plate pixel: a CNPIX of 5000 and a crpix of 150 give 5149.5.
    const float xc = static_cast<float>(cnpix[0] + crpix[0] - 0.5);
    const float yc = static_cast<float>(cnpix[1] + crpix[1] - 0.5);
    DssPixelToSky(xPixelSize, yPixelSize, plateRa, plateDec, ppo3, ppo6, amdx, amdy, xc, yc,
                  &crval[0], &crval[1]);

    // Plate north: the pixel of the point 10 arcsec north of the centre.
    float xn, yn;
    DssSkyToPixel(plateScale, xPixelSize, yPixelSize, plateRa, plateDec, ppo3, ppo6, amdx, amdy,
                  crval[0], crval[1] + 1.0 / 360, &xn, &yn);
    // The angle from +y towards +x, kept in radians for the cosines below. A north point displaced
    // equally in +x and +y gives 45 degrees, stored in crota[1] as -45.
    const float rot = static_cast<float>(
        std::atan2(static_cast<double>(xn) - xc, static_cast<double>(yn) - yc));
    crota[1] = static_cast<float>(-rot * 57.2957795);

    double ra1, dec1, ra2, dec2;
    DssPixelToSky(xPixelSize, yPixelSize, plateRa, plateDec, ppo3, ppo6, amdx, amdy,
                  static_cast<float>(xc - 1.0), yc, &ra1, &dec1);
    // Centre minus its left neighbour gives the change per pixel of increasing x. The declination
    // cosine turns an RA difference into an angle on the sky (-0.0005 at declination 60 becomes
    // -0.00025), and dividing by cos(rot) allows for the tilt; near 90 degrees that quotient grows
    // huge, and ToFloat bounds it.
    cdelt[0] = ToFloat((crval[0] - ra1) * std::cos(crval[1] * 0.0174533) / std::cos(rot));
    DssPixelToSky(xPixelSize, yPixelSize, plateRa, plateDec, ppo3, ppo6, amdx, amdy, xc,
                  static_cast<float>(yc + 1.0), &ra2, &dec2);
    // Measured towards the upper neighbour, so the centre is subtracted here; declination needs no
    // cosine factor.
    cdelt[1] = ToFloat((dec2 - crval[1]) / std::cos(rot));
}
