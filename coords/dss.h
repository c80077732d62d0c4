// coords/dss.h: the polynomial plate solution of Digitized Sky Survey images, both ways,
// and the equivalent "RA---ARC"/"DEC--ARC" description of an image's centre.
// Plate pixels (x, y) are measured on the whole plate; the image pixel (px, py), 1-based,
// is the plate pixel (CNPIX1 + px - 0.5, CNPIX2 + py - 0.5). Angles are degrees.
// The plate constants are arrays in header order: amdx[0] is AMDX1, ppo[2] is PPO3.
#pragma once
#include <cstdint>

struct FString;

// The model at plate millimetres (x, y): *f = xi and *g = eta in arcsec from AMDX1..13
// (amdx[0..12]) and AMDY1..13, and their exact partial derivatives *fx, *fy, *gx, *gy.
void DssPlateModel(const double *amdx, const double *amdy, double x, double y, double *f, double *g,
                   double *fx, double *fy, double *gx, double *gy);

// Plate pixel (x, y) to *ra, *dec (degrees) about the plate centre (plateRa, plateDec).
// Pixel sizes in microns, ppo3 and ppo6 the PPO3 and PPO6 offsets in microns. The RA is not
// reduced into 0..360; across the pole the declination is mirrored and the RA moved by 180.
void DssPixelToSky(float xPixelSize, float yPixelSize, double plateRa, double plateDec, double ppo3,
                   double ppo6, const double *amdx, const double *amdy, float x, float y,
                   double *ra, double *dec);

// Standard coordinates *xi, *eta (arcsec) of (ra, dec) about the plate centre; not finite
// for a position exactly 90 degrees from the centre.
void DssStandardCoords(double plateRa, double plateDec, double ra, double dec, double *xi,
                       double *eta);

// Far off every plate: the pixel given back for a position that has none.
constexpr float kDssNoPixel = -1.0e6f;

// (ra, dec) in degrees to the plate pixel *x, *y by Newton iteration on the plate model, to
// a hundredth of the smaller pixel (at most 51 passes; without convergence, the last
// estimate). plateScale (arcsec per mm) gives the first estimate; when it is 0 the
// iteration starts at the plate centre. Returns
//   0 the pixel found (or the last estimate, for a position far off the plate);
//   1 the position is 90 degrees or more from the plate centre, or ra or dec is not finite:
//     there is no pixel, *x = *y = kDssNoPixel;
//   2 the plate solution is degenerate: its Jacobian vanishes at an estimate (every
//     coefficient 0, say) or a pixel size is 0. *x, *y hold the estimate reached so far,
//     0 on an axis whose pixel size is 0; never a NaN or an infinity.
int16_t DssSkyToPixel(float plateScale, float xPixelSize, float yPixelSize, double plateRa,
                      double plateDec, double ppo3, double ppo6, const double *amdx,
                      const double *amdy, double ra, double dec, float *x, float *y);

// The equivalent description of the image of naxis1 x naxis2 pixels, written into element
// 0 (axis 1) and 1 (axis 2) of each output: ctype "RA---ARC" and "DEC--ARC" (the caller's
// strings, set in place; a null one is skipped), crpix the truncated halves of the lengths,
// crval the sky position there, crota 0 and the angle of plate north, cdelt the degrees per
// pixel. ppo holds PPO1..PPO6, cnpix CNPIX1 and CNPIX2.
void DssEquivalentArc(float xPixelSize, float yPixelSize, double plateRa, double plateDec,
                      const double *ppo, const double *amdx, const double *amdy, const float *cnpix,
                      int32_t naxis1, int32_t naxis2, float plateScale, FString *const ctype[2],
                      float cdelt[2], float crpix[2], float crota[2], double crval[2]);
