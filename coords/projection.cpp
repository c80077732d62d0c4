#include "coords/projection.h"

#include <cmath>
#include <cstring>

const char *const kProjectionCodes[kProjectionCount] = {"",     "-SIN", "-TAN", "-ARC", "-NCP",
                                                         "-GLS", "-MER", "-AIT", "-STG"};

int16_t ProjectionIndex(const char *code) {
    if (!code) return PROJ_LINEAR;
    int16_t found = PROJ_LINEAR;
    // strncmp stops at a NUL, so a code shorter than four characters matches no row.
    for (int16_t i = 1; i < kProjectionCount; ++i)
        if (std::strncmp(code, kProjectionCodes[i], 4) == 0) found = i;
    return found;
}

namespace {

bool Finite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The Mercator scale constants; both directions must use the very same values.
struct MerConstants { double geo1, geo2, geo3; };

MerConstants MakeMerConstants(double yref, double xinc, double yinc, double cosr, double sinr) {
    double dt = yinc * cosr + xinc * sinr;
    if (dt == 0) dt = 1;
    double p = (yref / 2 + 45) * D2R;
    double q = p + dt / 2 * D2R;
    p = std::log(std::tan(p));
    q = std::log(std::tan(q));
    MerConstants k;
    k.geo2 = dt * D2R / (q - p);
    k.geo3 = k.geo2 * p;
    k.geo1 = std::cos(yref * D2R);
    if (k.geo1 <= 0) k.geo1 = 1;
    return k;
}

// The Hammer-Aitoff scale constants, likewise shared.
struct AitConstants { double geo1, geo2, geo3; };

AitConstants MakeAitConstants(double yref, double xinc, double yinc, double cosr, double sinr) {
    AitConstants k;
    double dt = yinc * cosr + xinc * sinr;
    if (dt == 0) dt = 1;
    dt = dt * D2R;
    double p = yref * D2R;
    double q = std::sin(p + dt) / std::sqrt((1 + std::cos(p + dt)) / 2) -
               std::sin(p) / std::sqrt((1 + std::cos(p)) / 2);
    if (q == 0) q = 1;
    k.geo2 = dt / q;
    dt = xinc * cosr - yinc * sinr;
    if (dt == 0) dt = 1;
    dt = dt * D2R;
    q = 2 * std::cos(p) * std::sin(dt / 2);
    if (q == 0) q = 1;
    k.geo1 = dt * std::sqrt((1 + std::cos(p) * std::cos(dt / 2)) / 2) / q;
    k.geo3 = k.geo2 * std::sin(p) / std::sqrt((1 + std::cos(p)) / 2);
    return k;
}

}  // namespace

int16_t PlaneToSky(double dx, double dy, double xref, double yref, float xinc, float yinc,
                   float rot, const char *code, double *xpos, double *ypos) {
    const double cosr = std::cos(rot * D2R);
    const double sinr = std::sin(rot * D2R);
    const int16_t index = ProjectionIndex(code);
    *xpos = xref + dx;
    *ypos = yref + dy;
    if (!Finite(dx, dy, xref, yref)) return 1;

    const double ra0 = xref * D2R, dec0 = yref * D2R;
    const double l = dx * D2R, m = dy * D2R;
    const double sins = l * l + m * m;
    const double cos0 = std::cos(dec0), sin0 = std::sin(dec0);
    double ra = ra0, dec = dec0;

    switch (index) {
    case PROJ_SIN: {
        if (sins > 1) return 1;
        const double dt = std::sqrt(1 - sins);
        const double da = sin0 * dt + cos0 * m;
        if (da > 1 || da < -1) return 1;
        dec = std::asin(da);
        const double db = cos0 * dt - sin0 * m;
        if (db == 0 && l == 0) return 1;
        ra = ra0 + std::atan2(l, db);
        break;
    }
    case PROJ_TAN: {
        if (sins > 1) return 1;
        const double dect = cos0 - m * sin0;
        if (dect == 0) return 1;
        ra = ra0 + std::atan2(l, dect);
        dec = std::atan(std::cos(ra - ra0) * (m * cos0 + sin0) / dect);
        break;
    }
    case PROJ_ARC: {
        if (sins >= TWOPI * TWOPI / 4) return 1;
        const double rho = std::sqrt(sins);
        const double c = std::cos(rho);
        const double s = rho == 0 ? 1 : std::sin(rho) / rho;
        const double dt = m * cos0 * s + sin0 * c;
        if (dt > 1 || dt < -1) return 1;
        dec = std::asin(dt);
        const double da = c - dt * sin0;
        const double db = l * s * cos0;
        if (da == 0 && db == 0) return 1;
        ra = ra0 + std::atan2(db, da);
        break;
    }
    case PROJ_NCP: {
        double dect = cos0 - m * sin0;
        if (dect == 0) return 1;
        ra = ra0 + std::atan2(l, dect);
        const double dt = std::cos(ra - ra0);
        if (dt == 0) return 1;
        dect = dect / dt;
        if (dect > 1 || dect < -1) return 1;
        dec = std::acos(dect);
        if (dec0 < 0) dec = -dec;
        break;
    }
    case PROJ_GLS: {
        dec = dec0 + m;
        if (std::fabs(dec) > TWOPI / 4) return 1;
        const double coss = std::cos(dec);
        if (std::fabs(l) > TWOPI * coss / 2) return 1;
        ra = ra0;
        if (coss > DEPS) ra = ra0 + l / coss;
        break;
    }
    case PROJ_MER: {
        const MerConstants k = MakeMerConstants(yref, xinc, yinc, cosr, sinr);
        ra = l / k.geo1 + ra0;
        if (std::fabs(ra - ra0) > TWOPI) return 1;
        const double t = k.geo2 != 0 ? (m + k.geo3) / k.geo2 : 0;
        dec = 2 * std::atan(std::exp(t)) - TWOPI / 4;
        break;
    }
    case PROJ_AIT: {
        const AitConstants k = MakeAitConstants(yref, xinc, yinc, cosr, sinr);
        ra = ra0;
        dec = dec0;
        if (l == 0 && m == 0) break;
        double z = 4 - l * l / (4 * k.geo1 * k.geo1) - ((m + k.geo3) / k.geo2) * ((m + k.geo3) / k.geo2);
        if (z > 4 || z < 2) return 1;
        z = 0.5 * std::sqrt(z);
        const double d = (m + k.geo3) * z / k.geo2;
        if (std::fabs(d) > 1) return 1;
        dec = std::asin(d);
        if (std::fabs(std::cos(dec)) < DEPS) return 1;
        const double a = l * z / (2 * k.geo1 * std::cos(dec));
        if (std::fabs(a) > 1) return 1;
        ra = ra0 + 2 * std::asin(a);
        break;
    }
    case PROJ_STG: {
        const double dz = (4 - sins) / (4 + sins);
        if (std::fabs(dz) > 1) return 1;
        const double d = dz * sin0 + m * cos0 * (1 + dz) / 2;
        if (std::fabs(d) > 1) return 1;
        dec = std::asin(d);
        if (std::fabs(std::cos(dec)) < DEPS) return 1;
        double a = l * (1 + dz) / (2 * std::cos(dec));
        if (std::fabs(a) > 1) return 1;
        a = std::asin(a);
        double mm = 1 + std::sin(dec) * sin0 + std::cos(dec) * cos0 * std::cos(a);
        if (std::fabs(mm) < DEPS) return 1;
        mm = 2 * (std::sin(dec) * cos0 - std::cos(dec) * sin0 * std::cos(a)) / mm;
        // asin gives the near branch only; the latitude check picks the far one.
        if (std::fabs(mm - m) > DEPS) a = TWOPI / 2 - a;
        ra = ra0 + a;
        break;
    }
    default:  // linear
        ra = ra0 + l;
        dec = dec0 + m;
        break;
    }

    // One step each way only: a value of TWOPI or more stays as it is.
    if (ra - ra0 > TWOPI / 2) ra -= TWOPI;
    if (ra - ra0 < -TWOPI / 2) ra += TWOPI;
    if (ra < 0) ra += TWOPI;

    const double lon = ra / D2R, lat = dec / D2R;
    if (!std::isfinite(lon) || !std::isfinite(lat)) return 1;
    *xpos = lon;
    *ypos = lat;
    return 0;
}

int16_t SkyToPlane(double xpos, double ypos, double xref, double yref, float xinc, float yinc,
                   float rot, const char *code, double *dx, double *dy) {
    const double t0 = xpos - xref;
    if (t0 > 180) xpos -= 360;
    if (t0 < -180) xpos += 360;
    *dx = xpos - xref;
    *dy = ypos - yref;
    if (xinc == 0 || yinc == 0) {
        *dx = 0;
        *dy = 0;
        return 2;
    }
    if (!Finite(xpos, ypos, xref, yref)) return 1;
    const int16_t index = ProjectionIndex(code);
    if (index == PROJ_LINEAR) return 0;

    const double cosr = std::cos(rot * D2R), sinr = std::sin(rot * D2R);
    const double ra0 = xref * D2R, dec0 = yref * D2R;
    const double ra = xpos * D2R, dec = ypos * D2R;
    const double coss = std::cos(dec), sins = std::sin(dec);
    double l = std::sin(ra - ra0) * coss;
    const double sint = sins * std::sin(dec0) + coss * std::cos(dec0) * std::cos(ra - ra0);
    double m = 0;

    switch (index) {
    case PROJ_SIN:
        if (sint < 0) return 1;
        m = sins * std::cos(dec0) - coss * std::sin(dec0) * std::cos(ra - ra0);
        break;
    case PROJ_TAN:
        if (sint <= 0) return 1;
        l = l / sint;
        m = (sins * std::cos(dec0) - coss * std::sin(dec0) * std::cos(ra - ra0)) / sint;
        break;
    case PROJ_ARC: {
        double c = sint;
        if (c < -1) c = -1;
        if (c > 1) c = 1;
        c = std::acos(c);
        const double f = c == 0 ? 1 : c / std::sin(c);
        l = l * f;
        m = (sins * std::cos(dec0) - coss * std::sin(dec0) * std::cos(ra - ra0)) * f;
        break;
    }
    case PROJ_NCP:
        if (dec0 == 0) return 1;
        // The plane sees one hemisphere only: a position across the equator would land on
        // the offsets of its mirror image.
        if (dec * dec0 < 0) return 1;
        m = (std::cos(dec0) - coss * std::cos(ra - ra0)) / std::sin(dec0);
        break;
    case PROJ_GLS:
        if (std::fabs(dec) > TWOPI / 4 || std::fabs(dec0) > TWOPI / 4) return 1;
        m = dec - dec0;
        l = (ra - ra0) * coss;
        break;
    case PROJ_MER: {
        const MerConstants k = MakeMerConstants(yref, xinc, yinc, cosr, sinr);
        l = k.geo1 * (ra - ra0);
        const double t = std::tan(dec / 2 + TWOPI / 8);
        if (t < DEPS) return 2;
        m = k.geo2 * std::log(t) - k.geo3;
        break;
    }
    case PROJ_AIT: {
        const double da = (ra - ra0) / 2;
        if (std::fabs(da) > TWOPI / 4) return 1;
        const AitConstants k = MakeAitConstants(yref, xinc, yinc, cosr, sinr);
        const double z = std::sqrt((1 + std::cos(dec) * std::cos(da)) / 2);
        if (std::fabs(z) < DEPS) return 3;
        l = 2 * k.geo1 * std::cos(dec) * std::sin(da) / z;
        m = k.geo2 * std::sin(dec) / z - k.geo3;
        break;
    }
    case PROJ_STG: {
        if (std::fabs(dec) > TWOPI / 4) return 1;
        double dd = 1 + sins * std::sin(dec0) + coss * std::cos(dec0) * std::cos(ra - ra0);
        if (std::fabs(dd) < DEPS) return 1;
        dd = 2 / dd;
        l = l * dd;
        m = dd * (sins * std::cos(dec0) - coss * std::sin(dec0) * std::cos(ra - ra0));
        break;
    }
    }

    const double ox = l / D2R, oy = m / D2R;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return 1;
    *dx = ox;
    *dy = oy;
    return 0;
}
