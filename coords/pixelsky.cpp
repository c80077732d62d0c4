#include "coords/pixelsky.h"

#include <cmath>
#include <cstring>

#include "coords/dss.h"
#include "coords/equinox.h"
#include "coords/projection.h"
#include "fits/image.h"

namespace {

struct CelestialName {
    const char *name;
    size_t chars;
};
const CelestialName kLongitudeNames[] = {{"RA", 2}, {"GLON", 4}, {"ELON", 4}, {"LL", 2}};
const CelestialName kLatitudeNames[] = {{"DEC", 3}, {"GLAT", 4}, {"ELAT", 4}, {"MM", 2}};

// The first eight characters of an axis type, NUL-terminated.
void CopyAxisType(const AxisDescriptor *axis, char type[kAxisTypeChars]) {
    std::strncpy(type, axis ? FStringText(axis->ctype) : "", kAxisTypeChars - 1);
    type[kAxisTypeChars - 1] = '\0';
}

// Characters 5 to 8 of a type; a type shorter than four characters has no code, and a
// shorter code than four characters selects the linear case.
const char *ProjectionCodeOf(const char type[kAxisTypeChars]) {
    return std::strlen(type) >= 4 ? type + 4 : "";
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Whether a requested output equinox differs from the image's own.
bool WantsOtherEquinox(const ImageDescriptor *d) {
    return d->outputEquinox > 0 && std::fabs(d->outputEquinox - d->equinox) > 1;
}

}  // namespace

int16_t StdPixelToSky(float x, float y, double xref, double yref, float xrefpix, float yrefpix,
                      float xinc, float yinc, float rot, const char *code, double *xpos,
                      double *ypos) {
    double dx = (static_cast<double>(x) - xrefpix) * xinc;
    double dy = (static_cast<double>(y) - yrefpix) * yinc;
    if (rot != 0) {
        const double c = std::cos(rot * D2R), s = std::sin(rot * D2R);
        const double t = dx * c - dy * s;
        dy = dy * c + dx * s;
        dx = t;
    }
    return PlaneToSky(dx, dy, xref, yref, xinc, yinc, rot, code, xpos, ypos);
}

int16_t CdPixelToSky(float x, float y, double xref, double yref, float xrefpix, float yrefpix,
                     float xinc, float yinc, float rot, const float cdRow1[2],
                     const float cdRow2[2], const char *code, double *xpos, double *ypos) {
    const double px = static_cast<double>(x) - xrefpix;
    const double py = static_cast<double>(y) - yrefpix;
    const double dx = cdRow1[0] * px + cdRow1[1] * py;
    const double dy = cdRow2[0] * px + cdRow2[1] * py;
    return PlaneToSky(dx, dy, xref, yref, xinc, yinc, rot, code, xpos, ypos);
}

int16_t StdSkyToPixel(double xpos, double ypos, double xref, double yref, float xrefpix,
                      float yrefpix, float xinc, float yinc, float rot, const char *code,
                      float *x, float *y) {
    double dx = 0, dy = 0;
    const int16_t status = SkyToPlane(xpos, ypos, xref, yref, xinc, yinc, rot, code, &dx, &dy);
    const double c = std::cos(rot * D2R), s = std::sin(rot * D2R);
    const double t = dx * c + dy * s;
    dy = dy * c - dx * s;
    dx = t;
    // A zero increment leaves zero offsets (status 2): no division by it.
    *x = static_cast<float>(xinc != 0 ? dx / xinc + xrefpix : xrefpix);
    *y = static_cast<float>(yinc != 0 ? dy / yinc + yrefpix : yrefpix);
    return status;
}

int16_t CdSkyToPixel(double xpos, double ypos, double xref, double yref, float xrefpix,
                     float yrefpix, float xinc, float yinc, float rot, const float invRow1[2],
                     const float invRow2[2], const char *code, float *x, float *y) {
    double dx = 0, dy = 0;
    const int16_t status = SkyToPlane(xpos, ypos, xref, yref, xinc, yinc, rot, code, &dx, &dy);
    *x = static_cast<float>(xrefpix + invRow1[0] * dx + invRow1[1] * dy);
    *y = static_cast<float>(yrefpix + invRow2[0] * dx + invRow2[1] * dy);
    return status;
}

int16_t AxesPixelToSky(int32_t count, const float pixel[], const double crval[],
                       const float crpix[], const float cdelt[], const float crota[],
                       const char ctype[][kAxisTypeChars], double world[]) {
    const int32_t n = count < 3 ? count : 3;
    int32_t lon = -1, lat = -1;
    for (int32_t i = 0; i < n; ++i) {
        for (const CelestialName &c : kLongitudeNames)
            if (std::strncmp(ctype[i], c.name, c.chars) == 0) lon = i;
        for (const CelestialName &c : kLatitudeNames)
            if (std::strncmp(ctype[i], c.name, c.chars) == 0) lat = i;
    }
    int16_t status = 0;
    const bool celestial = lon >= 0 && lat >= 0;
    if (celestial)
        status = StdPixelToSky(pixel[lon], pixel[lat], crval[lon], crval[lat], crpix[lon],
                               crpix[lat], cdelt[lon], cdelt[lat], crota[lat],
                               ProjectionCodeOf(ctype[lon]), &world[lon], &world[lat]);
    for (int32_t i = 0; i < n; ++i) {
        if (celestial && (i == lon || i == lat)) continue;
        world[i] = (static_cast<double>(pixel[i]) - crpix[i]) * cdelt[i] + crval[i];
    }
    return status;
}

int16_t PixelToSky(const ImageDescriptor *descriptor, const float pixel[3], double world[3]) {
    if (!world) return 1;
    world[0] = world[1] = world[2] = 0;
    if (!descriptor || !pixel) return 1;
    const ImageDescriptor *d = descriptor;
    int16_t status = 0;
    int32_t computed = 2;  // axes whose world value the description gives
    if (d->isDss) {
        const float x = static_cast<float>(d->cnpix[0] + static_cast<double>(pixel[0]) - 0.5);
        const float y = static_cast<float>(d->cnpix[1] + static_cast<double>(pixel[1]) - 0.5);
        DssPixelToSky(d->xPixelSize, d->yPixelSize, d->plateRa, d->plateDec, d->ppo[2],
                      d->ppo[5], d->amdx, d->amdy, x, y, &world[0], &world[1]);
    } else if (d->hasCdMatrix) {
        const AxisDescriptor *a1 = d->naxis >= 1 ? d->axes[0] : nullptr;
        const AxisDescriptor *a2 = d->naxis >= 2 ? d->axes[1] : nullptr;
        if (!a1 || !a2) return 1;
        char type[kAxisTypeChars];
        CopyAxisType(a1, type);
        status = CdPixelToSky(pixel[0], pixel[1], a1->crval, a2->crval, a1->crpix, a2->crpix,
                              a1->cdelt, a2->cdelt, a2->crota, &d->cd[0], &d->cd[2],
                              ProjectionCodeOf(type), &world[0], &world[1]);
    } else {
        const int32_t n = d->naxis < 3 ? (d->naxis > 0 ? d->naxis : 0) : 3;
        char ctype[3][kAxisTypeChars] = {};
        double crval[3] = {};
        float crpix[3] = {}, cdelt[3] = {}, crota[3] = {};
        for (int32_t i = 0; i < n; ++i) {
            const AxisDescriptor *a = d->axes[i];
            if (!a) return 1;
            CopyAxisType(a, ctype[i]);
            crval[i] = a->crval;
            crpix[i] = a->crpix;
            cdelt[i] = a->cdelt;
            crota[i] = a->crota;
        }
        status = AxesPixelToSky(n, pixel, crval, crpix, cdelt, crota, ctype, world);
        computed = n;
    }
    for (int32_t i = 0; i < computed; ++i)
        if (!std::isfinite(world[i])) status = 1;
    if (status == 0 && WantsOtherEquinox(d)) {
        if (std::fabs(d->equinox - 1950) < 1) B1950ToJ2000(&world[0], &world[1]);
        if (std::fabs(d->equinox - 2000) < 1) J2000ToB1950(&world[0], &world[1]);
    }
    return status;
}

int16_t SkyToPixel(const ImageDescriptor *descriptor, double ra, double dec, float *x,
                   float *y) {
    if (!x || !y) return 1;
    *x = *y = 0;
    if (!descriptor) return 1;
    const ImageDescriptor *d = descriptor;
    if (WantsOtherEquinox(d)) {
        if (std::fabs(d->equinox - 1950) < 1) J2000ToB1950(&ra, &dec);
        if (std::fabs(d->equinox - 2000) < 1) B1950ToJ2000(&ra, &dec);
    }
    int16_t status = 0;
    double px = 0, py = 0;
    if (d->isDss) {
        float plateX = 0, plateY = 0;
        status = DssSkyToPixel(d->plateScale, d->xPixelSize, d->yPixelSize, d->plateRa,
                               d->plateDec, d->ppo[2], d->ppo[5], d->amdx, d->amdy, ra, dec,
                               &plateX, &plateY);
        px = plateX - static_cast<double>(d->cnpix[0]) + 0.5;
        py = plateY - static_cast<double>(d->cnpix[1]) + 0.5;
    } else {
        const AxisDescriptor *a1 = d->naxis >= 1 ? d->axes[0] : nullptr;
        const AxisDescriptor *a2 = d->naxis >= 2 ? d->axes[1] : nullptr;
        if (!a1 || !a2) return 1;
        char type[kAxisTypeChars];
        CopyAxisType(a1, type);
        float fx = 0, fy = 0;
        // A matrix that is no number leaves the unit inverse, which gives no pixel.
        if (d->hasCdMatrix && !(Finite(d->cd[0], d->cd[1]) && Finite(d->cd[2], d->cd[3])))
            return 1;
        if (d->hasCdMatrix)
            status = CdSkyToPixel(ra, dec, a1->crval, a2->crval, a1->crpix, a2->crpix,
                                  a1->cdelt, a2->cdelt, a2->crota, &d->cdInverse[0],
                                  &d->cdInverse[2], ProjectionCodeOf(type), &fx, &fy);
        else
            status = StdSkyToPixel(ra, dec, a1->crval, a2->crval, a1->crpix, a2->crpix,
                                   a1->cdelt, a2->cdelt, a2->crota, ProjectionCodeOf(type),
                                   &fx, &fy);
        px = fx;
        py = fy;
    }
    *x = static_cast<float>(px);
    *y = static_cast<float>(py);
    if (!Finite(*x, *y)) {
        *x = *y = 0;
        if (status == 0) status = 1;
    }
    return status;
}
