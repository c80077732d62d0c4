// tests/support/descriptor_fixture.h: image descriptors built by the tests themselves,
// field by field, without a header to load.
#pragma once
#include <cmath>
#include <cstring>

#include "fits/fstring.h"
#include "fits/image.h"

// A descriptor of up to 7 axes with its own axes and strings: equinox 2000, outputEquinox
// -1 (the image's own), every axis linear with type "unknown" until Axis sets it.
class TestDescriptor {
public:
    explicit TestDescriptor(int naxis) {
        d_.naxis = naxis;
        d_.equinox = d_.headerEquinox = 2000;
        d_.outputEquinox = -1;
        for (int i = 0; i < naxis && i < kMaxDescribedAxes; ++i) {
            axes_[i] = {0, 1.0f, 0.0, 1.0f, 0.0f, MakeFString("unknown")};
            d_.axes[i] = &axes_[i];
        }
    }
    ~TestDescriptor() {
        for (AxisDescriptor &a : axes_) KillFString(a.ctype);
    }
    TestDescriptor(const TestDescriptor &) = delete;
    TestDescriptor &operator=(const TestDescriptor &) = delete;

    // Axis i counted from 0.
    TestDescriptor &Axis(int i, const char *type, double crval, float crpix, float cdelt,
                         float crota = 0) {
        AxisDescriptor &a = axes_[i];
        FStringSetText(a.ctype, type);
        a.crval = crval;
        a.crpix = crpix;
        a.cdelt = cdelt;
        a.crota = crota;
        return *this;
    }
    // A CD matrix (CD1_1, CD1_2, CD2_1, CD2_2) with the increments, rotation and inverse
    // that the image loader derives from it.
    TestDescriptor &Cd(float a, float b, float c, float dd) {
        d_.hasCdMatrix = 1;
        const float cd[4] = {a, b, c, dd};
        std::memcpy(d_.cd, cd, sizeof cd);
        axes_[0].cdelt = static_cast<float>(std::sqrt(double(a) * a + double(c) * c));
        axes_[1].cdelt = static_cast<float>(std::sqrt(double(b) * b + double(dd) * dd));
        const double det = double(a) * dd - double(b) * c;
        const double s = det <= 0 ? -1 : 1;
        if (det <= 0) axes_[0].cdelt = -axes_[0].cdelt;
        const double r1 = std::atan2(s * b, double(dd)) * 57.296;
        const double r2 = std::atan2(-s * c, double(a)) * 57.296;
        axes_[0].crota = 0;
        axes_[1].crota = static_cast<float>(-0.5 * (r1 + r2));
        if (std::fabs(det) > 1e-20) {
            const float inv[4] = {float(dd / det), float(-b / det), float(-c / det),
                                  float(a / det)};
            std::memcpy(d_.cdInverse, inv, sizeof inv);
        } else {
            const float inv[4] = {1, 0, 0, 1};
            std::memcpy(d_.cdInverse, inv, sizeof inv);
        }
        return *this;
    }

    ImageDescriptor *get() { return &d_; }
    ImageDescriptor *operator->() { return &d_; }

private:
    ImageDescriptor d_ = {};
    AxisDescriptor axes_[kMaxDescribedAxes] = {};
};
