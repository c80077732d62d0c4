/*
 * Converts between celestial positions and offsets in a projection plane, for a linear case and
 * eight spherical projections. PlaneToSky and SkyToPlane are the entry points: each presets its
 * outputs with the linear answer, turns degrees into radians, fills a PlanePoint or SkyPoint with
 * the shared terms and calls the step that kProjections holds for the code. The projected values
 * replace the preset only once the step has succeeded and they are finite. No state is kept
 * between calls; MER and AIT rebuild their scale constants each time, from the same increments,
 * rotation and reference latitude in both directions, or the two would not invert each other.
 */
#include "coords/projection.h"

#include <cmath>
#include <cstring>

const char *const kProjectionCodes[kProjectionCount] = {"",     "-SIN", "-TAN", "-ARC", "-NCP",
                                                        "-GLS", "-MER", "-AIT", "-STG"};

// Only the first four characters count, so "-TAN-SIP" gives the index of "-TAN". The result
// indexes kProjections directly and is within its bounds for any input.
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
struct MerConstants {
    double geo1, geo2, geo3;
};

// Scales the latitude axis so that a step of dt degrees from yref covers dt degrees of the plane:
// geo2 is that step over the change of log tan, and geo3 puts yref itself at offset 0. geo1
// shrinks the longitude axis to its length at yref: at 60 degrees it is 0.5, so 2 degrees of
// longitude become 1 degree of offset.
MerConstants MakeMerConstants(double yref, double xinc, double yinc, float rot) {
    const double cosr = std::cos(rot * D2R), sinr = std::sin(rot * D2R);
    double dt = yinc * cosr + xinc * sinr;
    // With dt at 0 the two logarithms would be equal and geo2 would be 0 / 0.
    if (dt == 0) dt = 1;
    double p = (yref / 2 + 45) * D2R;
    double q = p + dt / 2 * D2R;
    p = std::log(std::tan(p));
    q = std::log(std::tan(q));
    MerConstants k;
    k.geo2 = dt * D2R / (q - p);
    k.geo3 = k.geo2 * p;
    k.geo1 = std::cos(yref * D2R);
    // MerPlaneToSky divides by geo1, and the cosine is not positive for a reference at or past a
    // pole.
    if (k.geo1 <= 0) k.geo1 = 1;
    return k;
}

// The Hammer-Aitoff scale constants, likewise shared.
struct AitConstants {
    double geo1, geo2, geo3;
};

// Fits the scales to the increments at the reference point: a latitude step of dt gives an offset
// of dt through geo2, and geo3 is the term that makes the offset 0 at yref. geo1 does the same for
// a longitude step at latitude yref.
AitConstants MakeAitConstants(double yref, double xinc, double yinc, float rot) {
    const double cosr = std::cos(rot * D2R), sinr = std::sin(rot * D2R);
    AitConstants k;
    double dt = yinc * cosr + xinc * sinr;
    if (dt == 0) dt = 1;
    dt = dt * D2R;
    double p = yref * D2R;
    double q = std::sin(p + dt) / std::sqrt((1 + std::cos(p + dt)) / 2) -
               std::sin(p) / std::sqrt((1 + std::cos(p)) / 2);
    if (q == 0) q = 1;
    k.geo2 = dt / q;
    // From here dt is the increment along the longitude axis; above it was the latitude one.
    dt = xinc * cosr - yinc * sinr;
    if (dt == 0) dt = 1;
    dt = dt * D2R;
    q = 2 * std::cos(p) * std::sin(dt / 2);
    if (q == 0) q = 1;
    k.geo1 = dt * std::sqrt((1 + std::cos(p) * std::cos(dt / 2)) / 2) / q;
    k.geo3 = k.geo2 * std::sin(p) / std::sqrt((1 + std::cos(p)) / 2);
    return k;
}

// What every plane-to-sky function starts from, in radians. The increments, the rotation
// and yref shape the MER and AIT constants only.
struct PlanePoint {
    double ra0, dec0;   // the reference point
    double l, m;        // the plane offsets
    double sins;        // l^2 + m^2
    double cos0, sin0;  // of dec0
    double yref;        // degrees
    float xinc, yinc, rot;
};

// What every sky-to-plane function starts from, in radians.
struct SkyPoint {
    double ra0, dec0;   // the reference point
    double ra, dec;     // the position
    double coss, sins;  // of dec
    double cosda;       // cos(ra - ra0)
    double l;           // sin(ra - ra0) x coss, the x offset of SIN
    double sint;        // cosine of the distance from the reference point
    double yref;        // degrees
    float xinc, yinc, rot;
};

// One projection's plane-to-sky step: *ra, *dec (radians, preset to the reference point)
// from the plane offsets. Returns 0, or 1 when the offsets are no position on the sky.
using PlaneToSkyFn = int16_t (*)(const PlanePoint &p, double *ra, double *dec);
// One projection's sky-to-plane step: offsets *l, *m in radians. Returns 0, or the status
// of SkyToPlane; on failure the caller keeps its linear preset.
using SkyToPlaneFn = int16_t (*)(const SkyPoint &s, double *l, double *m);

int16_t LinearPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    *ra = p.ra0 + p.l;
    *dec = p.dec0 + p.m;
    return 0;
}

int16_t SinPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    // SIN maps a hemisphere onto a disk of radius one radian of offset, about 57.3 degrees. Beyond
    // it the square root below would have a negative argument.
    if (p.sins > 1) return 1;
    const double dt = std::sqrt(1 - p.sins);
    const double da = p.sin0 * dt + p.cos0 * p.m;
    if (da > 1 || da < -1) return 1;
    *dec = std::asin(da);
    const double db = p.cos0 * dt - p.sin0 * p.m;
    // Both atan2 arguments are 0 at a celestial pole, where the longitude is undefined.
    if (db == 0 && p.l == 0) return 1;
    *ra = p.ra0 + std::atan2(p.l, db);
    return 0;
}

int16_t SinSkyToPlane(const SkyPoint &s, double *l, double *m) {
    // A position more than 90 degrees away would share its offsets with one on the near side.
    if (s.sint < 0) return 1;
    *l = s.l;
    *m = s.sins * std::cos(s.dec0) - s.coss * std::sin(s.dec0) * s.cosda;
    return 0;
}

int16_t TanPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    // An offset of one radian is 45 degrees on the sky, as tan 45 is 1. TanSkyToPlane goes on to
    // just short of 90 degrees, so positions further out than 45 convert in that direction only.
    if (p.sins > 1) return 1;
    // Turns negative when the offsets reach across the pole; atan2 then gives the opposite
    // meridian and the negative cosine in the latitude line cancels the sign. With dec0 = 80
    // degrees, l = 0 and m = tan 20 = 0.364, dect is -0.185, the longitude moves by 180 degrees
    // and the latitude is atan(1.048 / 0.185), again 80.
    const double dect = p.cos0 - p.m * p.sin0;
    if (dect == 0) return 1;
    *ra = p.ra0 + std::atan2(p.l, dect);
    *dec = std::atan(std::cos(*ra - p.ra0) * (p.m * p.cos0 + p.sin0) / dect);
    return 0;
}

int16_t TanSkyToPlane(const SkyPoint &s, double *l, double *m) {
    // Stricter than SIN: at exactly 90 degrees the division by sint would fail.
    if (s.sint <= 0) return 1;
    *l = s.l / s.sint;
    *m = (s.sins * std::cos(s.dec0) - s.coss * std::sin(s.dec0) * s.cosda) / s.sint;
    return 0;
}

int16_t ArcPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    // ARC offsets are true angular distances, so the limit is pi radians, the point opposite the
    // reference.
    if (p.sins >= TWOPI * TWOPI / 4) return 1;
    const double rho = std::sqrt(p.sins);
    const double c = std::cos(rho);
    // The limit of sin(rho) / rho at the reference point, where the quotient would be 0 / 0.
    const double s = rho == 0 ? 1 : std::sin(rho) / rho;
    const double dt = p.m * p.cos0 * s + p.sin0 * c;
    if (dt > 1 || dt < -1) return 1;
    *dec = std::asin(dt);
    // da and db both carry the factor cos(dec) x cos(dec0), which drops out in atan2.
    const double da = c - dt * p.sin0;
    const double db = p.l * s * p.cos0;
    if (da == 0 && db == 0) return 1;
    *ra = p.ra0 + std::atan2(db, da);
    return 0;
}

int16_t ArcSkyToPlane(const SkyPoint &s, double *l, double *m) {
    double c = s.sint;
    // Rounding can push the cosine slightly past 1 or -1, for which acos returns NaN.
    if (c < -1) c = -1;
    if (c > 1) c = 1;
    c = std::acos(c);
    const double f = c == 0 ? 1 : c / std::sin(c);
    *l = s.l * f;
    *m = (s.sins * std::cos(s.dec0) - s.coss * std::sin(s.dec0) * s.cosda) * f;
    return 0;
}

// dect is cos(dec) x cos(ra - ra0), so dividing it by the cosine of the longitude difference
// leaves cos(dec).
int16_t NcpPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    double dect = p.cos0 - p.m * p.sin0;
    if (dect == 0) return 1;
    *ra = p.ra0 + std::atan2(p.l, dect);
    const double dt = std::cos(*ra - p.ra0);
    if (dt == 0) return 1;
    dect = dect / dt;
    if (dect > 1 || dect < -1) return 1;
    *dec = std::acos(dect);
    // A cosine does not tell north from south; the latitude takes the hemisphere of the reference
    // point.
    if (p.dec0 < 0) *dec = -*dec;
    return 0;
}

int16_t NcpSkyToPlane(const SkyPoint &s, double *l, double *m) {
    // The y offset divides by sin(dec0), which is 0 for a reference on the equator.
    if (s.dec0 == 0) return 1;
    // The plane sees one hemisphere only: a position across the equator would land on
    // the offsets of its mirror image.
    if (s.dec * s.dec0 < 0) return 1;
    *l = s.l;
    *m = (std::cos(s.dec0) - s.coss * s.cosda) / std::sin(s.dec0);
    return 0;
}

int16_t GlsPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    *dec = p.dec0 + p.m;
    if (std::fabs(*dec) > TWOPI / 4) return 1;
    const double coss = std::cos(*dec);
    // Half a turn of longitude shrinks with cos(dec): at latitude 60 the sky ends 90 degrees of
    // offset from the reference meridian.
    if (std::fabs(p.l) > TWOPI * coss / 2) return 1;
    *ra = p.ra0;
    // At a pole the division would blow up, so the longitude stays that of the reference.
    if (coss > DEPS) *ra = p.ra0 + p.l / coss;
    return 0;
}

int16_t GlsSkyToPlane(const SkyPoint &s, double *l, double *m) {
    if (std::fabs(s.dec) > TWOPI / 4 || std::fabs(s.dec0) > TWOPI / 4) return 1;
    *m = s.dec - s.dec0;
    *l = (s.ra - s.ra0) * s.coss;
    return 0;
}

int16_t MerPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    const MerConstants k = MakeMerConstants(p.yref, p.xinc, p.yinc, p.rot);
    *ra = p.l / k.geo1 + p.ra0;
    if (std::fabs(*ra - p.ra0) > TWOPI) return 1;
    const double t = k.geo2 != 0 ? (p.m + k.geo3) / k.geo2 : 0;
    *dec = 2 * std::atan(std::exp(t)) - TWOPI / 4;
    return 0;
}

int16_t MerSkyToPlane(const SkyPoint &s, double *l, double *m) {
    const MerConstants k = MakeMerConstants(s.yref, s.xinc, s.yinc, s.rot);
    const double t = std::tan(s.dec / 2 + TWOPI / 8);
    // The logarithm runs to minus infinity at the south pole, and the tangent is negative past
    // either pole.
    if (t < DEPS) return 2;
    *l = k.geo1 * (s.ra - s.ra0);
    *m = k.geo2 * std::log(t) - k.geo3;
    return 0;
}

int16_t AitPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    const AitConstants k = MakeAitConstants(p.yref, p.xinc, p.yinc, p.rot);
    if (p.l == 0 && p.m == 0) return 0;  // the reference point, preset
    const double y = (p.m + k.geo3) / k.geo2;
    double z = 4 - p.l * p.l / (4 * k.geo1 * k.geo1) - y * y;
    // Here z is four times the square of the z in AitSkyToPlane. That square lies between 0.5 and
    // 1 while half the longitude difference is within 90 degrees, so a value outside 2 to 4 is off
    // the sky's outline.
    if (z > 4 || z < 2) return 1;
    z = 0.5 * std::sqrt(z);
    const double d = (p.m + k.geo3) * z / k.geo2;
    if (std::fabs(d) > 1) return 1;
    *dec = std::asin(d);
    if (std::fabs(std::cos(*dec)) < DEPS) return 1;
    const double a = p.l * z / (2 * k.geo1 * std::cos(*dec));
    if (std::fabs(a) > 1) return 1;
    *ra = p.ra0 + 2 * std::asin(a);
    return 0;
}

int16_t AitSkyToPlane(const SkyPoint &s, double *l, double *m) {
    const double da = (s.ra - s.ra0) / 2;
    // SkyToPlane has already moved the longitude by one turn where needed, so this refuses only
    // longitudes still more than 180 degrees off.
    if (std::fabs(da) > TWOPI / 4) return 1;
    const AitConstants k = MakeAitConstants(s.yref, s.xinc, s.yinc, s.rot);
    const double z = std::sqrt((1 + std::cos(s.dec) * std::cos(da)) / 2);
    if (std::fabs(z) < DEPS) return 3;
    *l = 2 * k.geo1 * std::cos(s.dec) * std::sin(da) / z;
    *m = k.geo2 * std::sin(s.dec) / z - k.geo3;
    return 0;
}

int16_t StgPlaneToSky(const PlanePoint &p, double *ra, double *dec) {
    // The cosine of the distance from the reference point, 1 at offset 0 and nearing -1 far out.
    const double dz = (4 - p.sins) / (4 + p.sins);
    if (std::fabs(dz) > 1) return 1;
    const double d = dz * p.sin0 + p.m * p.cos0 * (1 + dz) / 2;
    if (std::fabs(d) > 1) return 1;
    *dec = std::asin(d);
    if (std::fabs(std::cos(*dec)) < DEPS) return 1;
    double a = p.l * (1 + dz) / (2 * std::cos(*dec));
    if (std::fabs(a) > 1) return 1;
    a = std::asin(a);
    // Projects the trial position forward with the formula of StgSkyToPlane, to compare its y
    // offset with the given one.
    double mm = 1 + std::sin(*dec) * p.sin0 + std::cos(*dec) * p.cos0 * std::cos(a);
    if (std::fabs(mm) < DEPS) return 1;
    mm = 2 * (std::sin(*dec) * p.cos0 - std::cos(*dec) * p.sin0 * std::cos(a)) / mm;
    // asin gives the near branch only; the latitude check picks the far one.
    if (std::fabs(mm - p.m) > DEPS) a = TWOPI / 2 - a;
    *ra = p.ra0 + a;
    return 0;
}

int16_t StgSkyToPlane(const SkyPoint &s, double *l, double *m) {
    if (std::fabs(s.dec) > TWOPI / 4) return 1;
    double dd = 1 + s.sins * std::sin(s.dec0) + s.coss * std::cos(s.dec0) * s.cosda;
    // dd nears 0 opposite the reference point, which projects to infinity.
    if (std::fabs(dd) < DEPS) return 1;
    dd = 2 / dd;
    *l = s.l * dd;
    *m = dd * (s.sins * std::cos(s.dec0) - s.coss * std::sin(s.dec0) * s.cosda);
    return 0;
}

// Indexed by the projection code. The linear case has no sky-to-plane step: its offsets
// are SkyToPlane's preset.
struct ProjectionPair {
    PlaneToSkyFn toSky;
    SkyToPlaneFn toPlane;
};
// The rows must keep the order of kProjectionCodes and the PROJ_ values. A missing row would
// compile and leave null pointers, and PlaneToSky calls toSky without a test.
const ProjectionPair kProjections[kProjectionCount] = {
    {LinearPlaneToSky, nullptr},    {SinPlaneToSky, SinSkyToPlane}, {TanPlaneToSky, TanSkyToPlane},
    {ArcPlaneToSky, ArcSkyToPlane}, {NcpPlaneToSky, NcpSkyToPlane}, {GlsPlaneToSky, GlsSkyToPlane},
    {MerPlaneToSky, MerSkyToPlane}, {AitPlaneToSky, AitSkyToPlane}, {StgPlaneToSky, StgSkyToPlane}};

}  // namespace

int16_t PlaneToSky(double dx, double dy, double xref, double yref, float xinc, float yinc,
                   float rot, const char *code, double *xpos, double *ypos) {
    *xpos = xref + dx;
    *ypos = yref + dy;
    if (!Finite(dx, dy, xref, yref)) return 1;

    PlanePoint p;
    p.ra0 = xref * D2R;
    p.dec0 = yref * D2R;
    p.l = dx * D2R;
    p.m = dy * D2R;
    p.sins = p.l * p.l + p.m * p.m;
    p.cos0 = std::cos(p.dec0);
    p.sin0 = std::sin(p.dec0);
    p.yref = yref;
    p.xinc = xinc;
    p.yinc = yinc;
    p.rot = rot;
    // The step writes to locals, so a failure halfway cannot disturb the preset outputs.
    // AitPlaneToSky relies on their starting values at zero offsets.
    double ra = p.ra0, dec = p.dec0;
    if (kProjections[ProjectionIndex(code)].toSky(p, &ra, &dec) != 0) return 1;

    // One step each way only: a value of TWOPI or more stays as it is.
    if (ra - p.ra0 > TWOPI / 2) ra -= TWOPI;
    if (ra - p.ra0 < -TWOPI / 2) ra += TWOPI;
    // Example with the far branch of STG: reference 100 and a step result 240 degrees further on
    // give 340; the first correction makes that -20, and this one 340 again.
    if (ra < 0) ra += TWOPI;

    const double lon = ra / D2R, lat = dec / D2R;
    // The increments and the rotation were not tested on entry; a NaN among them reaches the
    // result through the MER or AIT constants and is stopped here.
    if (!std::isfinite(lon) || !std::isfinite(lat)) return 1;
    *xpos = lon;
    *ypos = lat;
    return 0;
}

int16_t SkyToPlane(double xpos, double ypos, double xref, double yref, float xinc, float yinc,
                   float rot, const char *code, double *dx, double *dy) {
    // Measured once, so at most one turn is applied. A position at 359 with the reference at 1
    // differs by 358, moves to -1 and gets the offset -2.
    const double t0 = xpos - xref;
    if (t0 > 180) xpos -= 360;
    if (t0 < -180) xpos += 360;
    *dx = xpos - xref;
    *dy = ypos - yref;
    // Tested before the finite check, so a zero increment gives status 2 even when the position is
    // NaN.
    if (xinc == 0 || yinc == 0) {
        *dx = 0;
        *dy = 0;
        return 2;
    }
    if (!Finite(xpos, ypos, xref, yref)) return 1;
    const SkyToPlaneFn toPlane = kProjections[ProjectionIndex(code)].toPlane;
    if (!toPlane) return 0;

    SkyPoint s;
    s.ra0 = xref * D2R;
    s.dec0 = yref * D2R;
    s.ra = xpos * D2R;
    s.dec = ypos * D2R;
    s.coss = std::cos(s.dec);
    s.sins = std::sin(s.dec);
    s.cosda = std::cos(s.ra - s.ra0);
    s.l = std::sin(s.ra - s.ra0) * s.coss;
    s.sint = s.sins * std::sin(s.dec0) + s.coss * std::cos(s.dec0) * s.cosda;
    s.yref = yref;
    s.xinc = xinc;
    s.yinc = yinc;
    s.rot = rot;
    double l = 0, m = 0;
    const int16_t status = toPlane(s, &l, &m);
    if (status != 0) return status;

    const double ox = l / D2R, oy = m / D2R;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return 1;
    *dx = ox;
    *dy = oy;
    return 0;
}
