#include "fits/image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "coords/dss.h"
#include "coords/pixelsky.h"
#include "coords/wcsworld.h"
#include "display/range.h"
#include "fits/fitshead.h"
#include "fits/fitsin.h"
#include "pixels/matrix.h"
#include "platform/platform.h"

namespace {

// Per-axis values looked up from the header: the keyword table's NAXISn values of up to 9
// axes. Headers of more axes than the descriptor describes are refused before they are
// used.
constexpr int kAxisValues = 9;

InfoNode *FindKeyword(InfoList *list, const char *key) {
    if (!list) return nullptr;
    for (InfoNode *n = list->head; n; n = n->next)
        if (n->name && std::strcmp(FStringText(n->name), key) == 0) return n;
    return nullptr;
}

int64_t ValueCount(const InfoNode *n) {
    int64_t count = 1;
    int32_t dims = n->ndims < 1 ? 1 : n->ndims > kInfoDims ? kInfoDims : n->ndims;
    for (int32_t i = 0; i < dims; ++i)
        if (n->dims[i] > 0) count *= n->dims[i];
    return count;
}

// The numeric values of key, whatever their type, into the first n elements of out (the
// rest of out is left alone). False when the list has no numeric node of that name.
template <class T>
bool Numbers(InfoList *list, const char *key, T *out, int n) {
    InfoNode *node = FindKeyword(list, key);
    if (!node) return false;
    // The node may hold more values than the caller wants: InfoListGet copies them all.
    size_t count = static_cast<size_t>(ValueCount(node));
    FString *name = MakeFString(key);
    int32_t type = 0, ndims = 0, dims[kInfoDims] = {0};
    bool found = false;
    auto take = [&](auto *values) {
        for (size_t i = 0; i < count && i < static_cast<size_t>(n); ++i)
            out[i] = static_cast<T>(values[i]);
    };
    switch (node->type) {
    case KT_DOUBLE: {
        std::vector<double> v(count);
        found = InfoListGet(list, name, &type, &ndims, dims, v.data()) == 0;
        if (found) take(v.data());
        break;
    }
    case KT_FLOAT: {
        std::vector<float> v(count);
        found = InfoListGet(list, name, &type, &ndims, dims, v.data()) == 0;
        if (found) take(v.data());
        break;
    }
    case KT_LONG: {
        std::vector<int32_t> v(count);
        found = InfoListGet(list, name, &type, &ndims, dims, v.data()) == 0;
        if (found) take(v.data());
        break;
    }
    default:
        break;
    }
    KillFString(name);
    return found;
}

// The texts of key into the first n strings of out. False when the list has no text
// node of that name.
bool Strings(InfoList *list, const char *key, FString **out, int n) {
    InfoNode *node = FindKeyword(list, key);
    if (!node || node->type != KT_STRING) return false;
    int32_t count = node->dims[0] > 0 ? node->dims[0] : 1;
    std::vector<FString *> texts(static_cast<size_t>(count));
    bool made = true;
    for (FString *&t : texts) made = (t = MakeBlankFString(8)) != nullptr && made;
    FString *name = MakeFString(key);
    int32_t type = 0, ndims = 0, dims[kInfoDims] = {0};
    bool found = made && InfoListGet(list, name, &type, &ndims, dims, texts.data()) == 0;
    for (int32_t i = 0; found && i < count && i < n; ++i) FStringCopy(out[i], texts[i]);
    for (FString *t : texts) KillFString(t);
    KillFString(name);
    return found;
}

// The strings LoadImage fills before the descriptor exists.
struct Texts {
    FString *object = nullptr, *date = nullptr, *unit = nullptr;
    FString *types[kAxisValues] = {};
    bool Make() {
        bool ok = (object = MakeFString("Unknown ")) && (date = MakeFString("Unknown ")) &&
                  (unit = MakeFString("Unknown "));
        for (FString *&t : types) ok = (t = MakeFString("Unknown ")) != nullptr && ok;
        return ok;
    }
    ~Texts() {
        KillFString(object);
        KillFString(date);
        KillFString(unit);
        for (FString *t : types) KillFString(t);
    }
};

void Fail(FITSin *in, Image *image, const std::string &message) {
    ErrorBox(message.c_str());
    in->status = 1;
    image->status = 1;
}

// The DSS plate solution, keyword by keyword: false at the first one missing, keeping
// what was stored before it.
bool ReadPlate(InfoList *list, ImageDescriptor *d) {
    FString *label = MakeFString(" ");
    bool found = label && Strings(list, "PLTLABEL", &label, 1);
    if (found) FStringCopy(d->plateLabel, label);
    KillFString(label);
    if (!found) return false;
    d->isDss = 1;

    int32_t cnpix[2] = {0, 0};
    if (!Numbers(list, "CNPIX?  ", cnpix, 2)) return false;
    d->cnpix[0] = static_cast<float>(cnpix[0]);
    d->cnpix[1] = static_cast<float>(cnpix[1]);
    if (!Numbers(list, "XPIXELSZ", &d->xPixelSize, 1) ||
        !Numbers(list, "YPIXELSZ", &d->yPixelSize, 1) ||
        !Numbers(list, "PLTSCALE", &d->plateScale, 1) || !Numbers(list, "EQUINOX ", &d->equinox, 1) ||
        !Numbers(list, "PPO?    ", d->ppo, 6) || !Numbers(list, "AMDX?   ", d->amdx, 20) ||
        !Numbers(list, "AMDY?   ", d->amdy, 20))
        return false;

    int32_t minutes = 0, hours = 0;
    float seconds = 0;
    if (!Numbers(list, "PLTRAM  ", &minutes, 1) || !Numbers(list, "PLTRAS  ", &seconds, 1) ||
        !Numbers(list, "PLTRAH  ", &hours, 1))
        return false;
    d->plateRa = (hours + minutes / 60.0 + seconds / 3600.0) * 15;

    FString *signText = MakeFString(" ");
    found = signText && Strings(list, "PLTDECSN", &signText, 1);
    double sign = found && FStringText(signText)[0] == '-' ? -1.0 : 1.0;
    KillFString(signText);
    int32_t degrees = 0;
    if (!found || !Numbers(list, "PLTDECM ", &minutes, 1) ||
        !Numbers(list, "PLTDECS ", &seconds, 1) || !Numbers(list, "PLTDECD ", &degrees, 1))
        return false;
    d->plateDec = (degrees + minutes / 60.0 + seconds / 3600.0) * sign;

    float objectX = 0, objectY = 0;
    if (!Numbers(list, "OBJCTX  ", &objectX, 1) || !Numbers(list, "OBJCTY  ", &objectY, 1))
        return false;
    // The object's position must be there; its values are not used.
    FString *ra = MakeFString("0 0 0.0"), *dec = MakeFString("0 0 0.0");
    found = ra && dec && Strings(list, "OBJCTRA ", &ra, 1) && Strings(list, "OBJCTDEC", &dec, 1);
    KillFString(ra);
    KillFString(dec);
    return found;
}

// A complete plate solution rewrites the first two axes as its equivalent linear
// description and shows the plate label as the object.
void ReadDSSKeywords(InfoList *list, ImageDescriptor *d) {
    d->isDss = 0;
    if (!ReadPlate(list, d) || d->naxis < 2) {
        d->isDss = 0;
        return;
    }
    d->headerEquinox = d->equinox;
    FStringCopy(d->object, d->plateLabel);
    AxisDescriptor *a = d->axes[0], *b = d->axes[1];
    FString *const ctype[2] = {a->ctype, b->ctype};
    float cdelt[2], crpix[2], crota[2];
    double crval[2];
    DssEquivalentArc(d->xPixelSize, d->yPixelSize, d->plateRa, d->plateDec, d->ppo, d->amdx,
                     d->amdy, d->cnpix, a->length, b->length, d->plateScale, ctype, cdelt, crpix,
                     crota, crval);
    for (int i = 0; i < 2; ++i) {
        AxisDescriptor *axis = d->axes[i];
        axis->cdelt = cdelt[i];
        axis->crpix = crpix[i];
        axis->crota = crota[i];
        axis->crval = crval[i];
    }
}

// The axes of a CD matrix: scales, the sign of the first from the determinant, the mean
// rotation, and the inverse.
void CdToAxes(ImageDescriptor *d) {
    double a = d->cd[0], b = d->cd[1], c = d->cd[2], e = d->cd[3];
    AxisDescriptor *x = d->axes[0], *y = d->axes[1];
    x->cdelt = static_cast<float>(std::sqrt(a * a + c * c));
    y->cdelt = static_cast<float>(std::sqrt(b * b + e * e));
    double det = a * e - b * c;
    double s = 1.0;
    if (det <= 0) {
        x->cdelt = -x->cdelt;
        s = -1.0;
    }
    double r1 = std::atan2(s * b, e) * 57.296;
    double r2 = std::atan2(-s * c, a) * 57.296;
    x->crota = 0;
    y->crota = static_cast<float>(-0.5 * (r1 + r2));
    if (std::fabs(det) > 1e-20) {
        d->cdInverse[0] = static_cast<float>(e / det);
        d->cdInverse[1] = static_cast<float>(-b / det);
        d->cdInverse[2] = static_cast<float>(-c / det);
        d->cdInverse[3] = static_cast<float>(a / det);
    } else {
        d->cdInverse[0] = 1;
        d->cdInverse[1] = 0;
        d->cdInverse[2] = 0;
        d->cdInverse[3] = 1;
    }
}

// IRAF-MAX and IRAF-MIN give the data range; a CD matrix (both rows present, missing
// elements 0) describes the axes whether or not they are there, as headers of today carry
// one without them.
void ReadIRAFKeywords(InfoList *list, ImageDescriptor *d, FWindow *window) {
    float value = 0;
    if (Numbers(list, "IRAF-MAX", &value, 1)) {
        window->dataMax = value;
        if (Numbers(list, "IRAF-MIN", &value, 1)) window->dataMin = value;
    }
    d->hasCdMatrix = 0;
    float row1[2] = {0, 0}, row2[2] = {0, 0};
    if (d->naxis < 2 || !Numbers(list, "CD1_?   ", row1, 2) || !Numbers(list, "CD2_?   ", row2, 2))
        return;
    d->cd[0] = row1[0];
    d->cd[1] = row1[1];
    d->cd[2] = row2[0];
    d->cd[3] = row2[1];
    d->hasCdMatrix = 1;
    CdToAxes(d);
}

// The descriptor takes over the reader's copy of the header text.
void TakeHeaderCards(FITSin *in, ImageDescriptor *d) {
    std::free(d->headerCards);
    d->headerCards = in->headerCards;
    d->headerCardCount = in->headerCardCount;
    in->headerCards = nullptr;
    in->headerCardCount = 0;
    in->headerCardRoom = 0;
}

bool Supported(int32_t bitpix) {
    return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == -32 || bitpix == -64;
}

}  // namespace

Image *MakeImage() {
    Image *image = new (std::nothrow) Image{};
    if (!image) return nullptr;
    image->matrix = MakeMatrix();
    if (!image->matrix) {
        delete image;
        return nullptr;
    }
    return image;
}

void KillImage(Image *image) {
    if (!image) return;
    KillMatrix(image->matrix);
    KillImageDescriptor(image->descriptor);
    delete image;
}

AxisDescriptor *MakeAxisDescriptor() {
    AxisDescriptor *a = new (std::nothrow) AxisDescriptor{};
    if (!a) return nullptr;
    a->crpix = 1.0f;
    a->cdelt = 1.0f;
    a->ctype = MakeFString("unknown");
    if (!a->ctype) {
        delete a;
        return nullptr;
    }
    return a;
}

void KillAxisDescriptor(AxisDescriptor *axis) {
    if (!axis) return;
    KillFString(axis->ctype);
    delete axis;
}

ImageDescriptor *MakeImageDescriptor(int32_t naxis) {
    ImageDescriptor *d = new (std::nothrow) ImageDescriptor{};
    if (!d) return nullptr;
    d->naxis = naxis;
    d->outputEquinox = -1.0f;
    d->object = MakeFString("anon    ");
    d->dateObs = MakeFString("01/01/01");
    d->bunit = MakeFString("Unknown ");
    d->plateLabel = MakeFString("Not DSS ");
    bool ok = d->object && d->dateObs && d->bunit && d->plateLabel;
    int32_t axes = naxis < 0 ? 0 : naxis > kMaxDescribedAxes ? kMaxDescribedAxes : naxis;
    for (int32_t i = 0; i < axes; ++i) ok = (d->axes[i] = MakeAxisDescriptor()) != nullptr && ok;
    if (!ok) {
        KillImageDescriptor(d);
        return nullptr;
    }
    return d;
}

void KillImageDescriptor(ImageDescriptor *d) {
    if (!d) return;
    KillFString(d->object);
    KillFString(d->dateObs);
    KillFString(d->bunit);
    KillFString(d->plateLabel);
    for (AxisDescriptor *a : d->axes) KillAxisDescriptor(a);
    std::free(d->headerCards);
    KillWcsWorld(d->wcs);
    delete d;
}

void LoadImage(FITSin *in, Image *image) {
    Texts texts;
    if (!in || !image) return;
    if (!texts.Make() || !image->matrix || !image->matrix->window) {
        ErrorBox("LoadImage: Memory allocation failed");
        image->status = 1;
        return;
    }

    int64_t headerBytes = FITSinOpen(in);
    image->status = in->status;
    FITSinClose(in);
    if (image->status) {
        ErrorBox(Format("LoadImage: Error reading header %d", image->status).c_str());
        return;
    }

    InfoList *list = in->infoList;
    FWindow *window = image->matrix->window;
    bool failed[15] = {};
    int32_t naxis = 0, bitpix = 0, blank = 0;
    int32_t lengths[kAxisValues] = {0};
    double crval[kAxisValues] = {0};
    float crpix[kAxisValues] = {0}, cdelt[kAxisValues] = {0}, crota[kAxisValues] = {0};
    double bscale = 1.0, bzero = 0.0;
    float dataMax = 0, dataMin = 0, equinox = 0;
    bool measure = false;

    failed[0] = !Numbers(list, "NAXIS   ", &naxis, 1);
    failed[1] = !Numbers(list, "NAXIS?  ", lengths, kAxisValues);
    Numbers(list, "CRVAL?  ", crval, kAxisValues);
    if (!Strings(list, "CTYPE?  ", texts.types, kAxisValues))
        for (FString *t : texts.types) FStringSetText(t, "        ");
    Numbers(list, "CRPIX?  ", crpix, kAxisValues);
    Numbers(list, "CDELT?  ", cdelt, kAxisValues);
    Numbers(list, "CROTA?  ", crota, kAxisValues);
    if (!Strings(list, "OBJECT  ", &texts.object, 1)) FStringSetText(texts.object, "        ");
    if (!Strings(list, "DATE-OBS", &texts.date, 1)) FStringSetText(texts.date, "unknown ");
    failed[9] = !Numbers(list, "BITPIX  ", &bitpix, 1);
    Numbers(list, "BSCALE  ", &bscale, 1);
    Numbers(list, "BZERO   ", &bzero, 1);
    Numbers(list, "BLANK   ", &blank, 1);
    if (!Numbers(list, "DATAMAX ", &dataMax, 1)) {
        dataMax = static_cast<float>(bitpix == 8    ? 256 * bscale + bzero
                                     : bitpix == 16 ? 32768 * bscale + bzero
                                                    : 1.0);
        measure = true;
    }
    window->dataMax = dataMax;
    if (!Numbers(list, "DATAMIN ", &dataMin, 1)) {
        dataMin = static_cast<float>(bitpix == 8    ? bzero
                                     : bitpix == 16 ? -32767 * bscale + bzero
                                                    : 0.0);
        measure = true;
    }
    window->dataMin = dataMin;
    if (!Numbers(list, "EQUINOX ", &equinox, 1) && !Numbers(list, "EPOCH   ", &equinox, 1))
        equinox = 0;
    if (!Strings(list, "BUNIT   ", &texts.unit, 1)) FStringSetText(texts.unit, "Unknown ");

    for (int slot = 0; slot <= 13; ++slot) {
        if (!failed[slot]) continue;
        Fail(in, image, Format("LoadImage: Error obtaining FITS header Info %d", slot));
        return;
    }
    // The descriptor describes 7 axes; the pixel code decodes five BITPIX values only.
    if (naxis > kMaxDescribedAxes) {
        Fail(in, image, Format("LoadImage: Image has %d axes, more than the %d that can be shown",
                               naxis, kMaxDescribedAxes));
        return;
    }
    if (!Supported(bitpix)) {
        Fail(in, image, Format("LoadImage: BITPIX %d is not supported", bitpix));
        return;
    }

    KillImageDescriptor(image->descriptor);
    image->descriptor = MakeImageDescriptor(naxis);
    ImageDescriptor *d = image->descriptor;
    if (!d) {
        Fail(in, image, "LoadImage: Memory allocation failed for the descriptor");
        return;
    }
    MatrixSetup(image->matrix, naxis, lengths, in->name, bitpix, headerBytes, blank, bscale, bzero);
    // A window without a store would show a picture of nothing without a word.
    int32_t error = window->error ? window->error : window->store ? 0 : kWindowNoBuffer;
    if (error) {
        ErrorBox(Format("LoadImage: Error building image %d", error).c_str());
        image->status = error;
        return;
    }

    TakeHeaderCards(in, d);
    FStringCopy(d->object, texts.object);
    FStringCopy(d->dateObs, texts.date);
    FStringCopy(d->bunit, texts.unit);
    d->headerEquinox = equinox;
    d->equinox = equinox;
    for (int32_t i = 0; i < naxis; ++i) {
        AxisDescriptor *a = d->axes[i];
        FStringCopy(a->ctype, texts.types[i]);
        a->length = lengths[i];
        a->crpix = crpix[i];
        a->crval = crval[i];
        a->cdelt = cdelt[i];
        a->crota = crota[i];
    }
    image->matrix->blankMark = blank != 0 ? BLANK_MARK : 0.0f;
    window->store->compressed = in->compressed;

    ReadDSSKeywords(list, d);
    ReadIRAFKeywords(list, d, window);
    std::string refusal;
    if (SetUpWorldPath(d, &refusal) != 0)
        ErrorBox(Format("LoadImage: No world coordinates, wcslib refuses the header: %s",
                        refusal.c_str()).c_str());

    if (measure && FindDataRange(image->matrix, 0, &window->dataMax, &window->dataMin) != 0) {
        window->dataMax = dataMax;
        window->dataMin = dataMin;
    }
}

int32_t LoadImageFile(const FString *name, Image *image) {
    if (!image) return 1;
    FITSin *in = MakeFITSin(name);
    if (!in) return image->status = 1;
    LoadImage(in, image);
    KillFITSin(in);
    return image->status;
}
