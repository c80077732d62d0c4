#include "fits/image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "coords/dss.h"
#include "coords/pixelsky.h"
#include "coords/wcsworld.h"
#include "display/dib.h"
#include "display/range.h"
#include "fits/fitshead.h"
#include "fits/hdu.h"
#include "fits/fitsin.h"
#include "fits/wcstables.h"
#include "pixels/matrix.h"
#include "pixels/tileimage.h"
#include "platform/platform.h"

namespace {

// Per-axis values looked up from the header: the keyword table's NAXISn values of up to 9
// axes. Headers of more axes than the descriptor describes are refused before they are
// used.
constexpr int kAxisValues = 9;

// The numeric values of key, whatever their type, into the first n elements of out (the
// rest of out is left alone). False when the list has no numeric node of that name.
template <class T>
bool Numbers(InfoList *list, const char *key, T *out, int n) {
    FString *name = MakeFString(key);
    InfoNode *node = FindNode(list, name);
    int64_t values = ValueCount(node);
    if (values < 0) {
        KillFString(name);
        return false;
    }
    // The node may hold more values than the caller wants: InfoListGet copies them all.
    size_t count = static_cast<size_t>(values);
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
    default: break;
    }
    KillFString(name);
    return found;
}

// The texts of key into the first n strings of out. False when the list has no text
// node of that name.
bool Strings(InfoList *list, const char *key, FString **out, int n) {
    FString *name = MakeFString(key);
    InfoNode *node = FindNode(list, name);
    if (!node || node->type != KT_STRING) {
        KillFString(name);
        return false;
    }
    int32_t count = node->dims[0] > 0 ? node->dims[0] : 1;
    std::vector<FString *> texts(static_cast<size_t>(count));
    bool made = true;
    for (FString *&t : texts) made = (t = MakeBlankFString(8)) != nullptr && made;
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
    Texts() = default;
    Texts(const Texts &) = delete;
    Texts &operator=(const Texts &) = delete;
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
        !Numbers(list, "PLTSCALE", &d->plateScale, 1) ||
        !Numbers(list, "EQUINOX ", &d->equinox, 1) || !Numbers(list, "PPO?    ", d->ppo, 6) ||
        !Numbers(list, "AMDX?   ", d->amdx, 20) || !Numbers(list, "AMDY?   ", d->amdy, 20))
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
    return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == 64 || bitpix == -32 ||
           bitpix == -64;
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
    KillFString(image->name);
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

namespace {

// What LoadImage takes from the header before anything is built, with the defaults of the
// keywords that may be missing.
struct HeaderValues {
    int32_t naxis = 0, bitpix = 0, blank = 0;
    int32_t lengths[kAxisValues] = {0};
    double crval[kAxisValues] = {0};
    float crpix[kAxisValues] = {0}, cdelt[kAxisValues] = {0}, crota[kAxisValues] = {0};
    double bscale = 1.0, bzero = 0.0;
    float dataMax = 0, dataMin = 0, equinox = 0;
    bool measure = false;  // DATAMAX or DATAMIN was missing: the range is measured
    Texts texts;
};

using ReadRule = bool (*)(InfoList *list, const char *keyword, HeaderValues *v);
using DefaultRule = void (*)(HeaderValues *v);

// The numbers of keyword into the field (an array field takes one value per element).
template <auto kField>
bool Number(InfoList *list, const char *keyword, HeaderValues *v) {
    auto &field = v->*kField;
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(field)>>)
        return Numbers(list, keyword, field,
                       static_cast<int>(std::extent_v<std::remove_reference_t<decltype(field)>>));
    else return Numbers(list, keyword, &field, 1);
}

bool AxisTypes(InfoList *list, const char *keyword, HeaderValues *v) {
    return Strings(list, keyword, v->texts.types, kAxisValues);
}
template <FString *Texts::*kField>
bool Text(InfoList *list, const char *keyword, HeaderValues *v) {
    return Strings(list, keyword, &(v->texts.*kField), 1);
}
bool Equinox(InfoList *list, const char *keyword, HeaderValues *v) {
    return Numbers(list, keyword, &v->equinox, 1) || Numbers(list, "EPOCH   ", &v->equinox, 1);
}

void BlankTypes(HeaderValues *v) {
    for (FString *t : v->texts.types) FStringSetText(t, "        ");
}
void BlankObject(HeaderValues *v) { FStringSetText(v->texts.object, "        "); }
void UnknownDate(HeaderValues *v) { FStringSetText(v->texts.date, "unknown "); }
void UnknownUnit(HeaderValues *v) { FStringSetText(v->texts.unit, "Unknown "); }
void NoEquinox(HeaderValues *v) { v->equinox = 0; }
// 256, not 255, for 8-bit data.
void DefaultMax(HeaderValues *v) {
    v->dataMax = static_cast<float>(v->bitpix == 8    ? 256 * v->bscale + v->bzero
                                    : v->bitpix == 16 ? 32768 * v->bscale + v->bzero
                                                      : 1.0);
    v->measure = true;
}
void DefaultMin(HeaderValues *v) {
    v->dataMin = static_cast<float>(v->bitpix == 8    ? v->bzero
                                    : v->bitpix == 16 ? -32767 * v->bscale + v->bzero
                                                      : 0.0);
    v->measure = true;
}

// One keyword lookup: read fills the values and says whether the keyword was there; a
// missing one takes fallback (when there is one). A missing required keyword refuses the
// header with its slot in "LoadImage: Error obtaining FITS header Info %d".
struct KeywordRule {
    int slot;
    const char *keyword;
    bool required;
    ReadRule read;
    DefaultRule fallback;
};

// In the order of lookup: the defaults of the data range depend on BITPIX, BSCALE and
// BZERO read before them. Slot 13 is shared by three lookups.
const KeywordRule kKeywordRules[] = {
    {0, "NAXIS   ", true, Number<&HeaderValues::naxis>, nullptr},
    {1, "NAXIS?  ", true, Number<&HeaderValues::lengths>, nullptr},
    {2, "CRVAL?  ", false, Number<&HeaderValues::crval>, nullptr},
    {3, "CTYPE?  ", false, AxisTypes, BlankTypes},
    {4, "CRPIX?  ", false, Number<&HeaderValues::crpix>, nullptr},
    {5, "CDELT?  ", false, Number<&HeaderValues::cdelt>, nullptr},
    {6, "CROTA?  ", false, Number<&HeaderValues::crota>, nullptr},
    {7, "OBJECT  ", false, Text<&Texts::object>, BlankObject},
    {8, "DATE-OBS", false, Text<&Texts::date>, UnknownDate},
    {9, "BITPIX  ", true, Number<&HeaderValues::bitpix>, nullptr},
    {10, "BSCALE  ", false, Number<&HeaderValues::bscale>, nullptr},
    {11, "BZERO   ", false, Number<&HeaderValues::bzero>, nullptr},
    {12, "BLANK   ", false, Number<&HeaderValues::blank>, nullptr},
    {13, "DATAMAX ", false, Number<&HeaderValues::dataMax>, DefaultMax},
    {13, "DATAMIN ", false, Number<&HeaderValues::dataMin>, DefaultMin},
    {13, "EQUINOX ", false, Equinox, NoEquinox},  // then EPOCH
    {14, "BUNIT   ", false, Text<&Texts::unit>, UnknownUnit},
};

// Opens the file and reads its header through in. False after "LoadImage: Error reading
// header %d" with the reader's status, which becomes the image's.
bool ReadHeader(FITSin *in, Image *image, int64_t *headerBytes) {
    *headerBytes = FITSinOpen(in);
    image->status = in->status;
    FITSinClose(in);
    if (image->status == 0) return true;
    ErrorBox(Format("LoadImage: Error reading header %d", image->status).c_str());
    return false;
}

// Every rule of the table in turn. The slot of the first required keyword missing, or -1
// when all are there.
int LookUpKeywords(InfoList *list, HeaderValues *v) {
    int firstMissing = -1;
    for (const KeywordRule &rule : kKeywordRules) {
        if (rule.read(list, rule.keyword, v)) continue;
        if (rule.fallback) rule.fallback(v);
        if (rule.required && firstMissing < 0) firstMissing = rule.slot;
    }
    return firstMissing;
}

// A header whose values cannot be shown: false after the message, status 1.
bool CheckShape(FITSin *in, Image *image, const HeaderValues &v) {
    // The descriptor describes 7 axes; the pixel code decodes five BITPIX values only.
    if (v.naxis > kMaxDescribedAxes) {
        Fail(in, image,
             Format("LoadImage: Image has %d axes, more than the %d that can be shown", v.naxis,
                    kMaxDescribedAxes));
        return false;
    }
    if (!Supported(v.bitpix)) {
        Fail(in, image, Format("LoadImage: BITPIX %d is not supported", v.bitpix));
        return false;
    }
    return true;
}

// The 64-bit BLANK of the header's cards, which the keyword list's 32-bit one cannot hold.
bool Blank64(const FITSin *in, int64_t *blank) {
    for (int32_t i = 0; in->headerCards && i < in->headerCardCount; ++i) {
        const char *card = in->headerCards + static_cast<size_t>(i) * 80;
        if (std::strncmp(card, "BLANK   = ", 10) != 0) continue;
        *blank = std::strtoll(CardValue(card).c_str(), nullptr, 10);
        return true;
    }
    return false;
}

// A tile-compressed image's pixels come from cfitsio, already in physical units and with
// nulls as blanks: the store is set up for floats without scaling and the source serves it.
bool AttachTiles(FITSin *in, Image *image) {
    const HduInfo &hdu = in->hdu->chosen;
    const TileHduPlace tileHdu = TileHduPlaceOf(in->hdu->path, hdu, in->compressed != 0);
    std::string problem;
    PixelSource *source = MakeTileSource(tileHdu, &problem);
    if (!source) {
        Fail(in, image,
             Format("LoadImage: Error reading the tiles of HDU %d of %s: %s", hdu.index,
                    tileHdu.path.c_str(), problem.c_str()));
        return false;
    }
    DskStoreUseSource(image->matrix->window->store, source);
    return true;
}

// A new descriptor and the matrix set up over the data after the header. False after the
// message, the image's status set.
bool BuildImage(FITSin *in, Image *image, const HeaderValues &v, int64_t headerBytes) {
    KillImageDescriptor(image->descriptor);
    image->descriptor = MakeImageDescriptor(v.naxis);
    if (!image->descriptor) {
        Fail(in, image, "LoadImage: Memory allocation failed for the descriptor");
        return false;
    }
    FWindow *window = image->matrix->window;
    const bool tiles = in->hdu->chosen.type == kHduTileImage;
    if (tiles)
        MatrixSetup(image->matrix, v.naxis, v.lengths, in->name, -32, headerBytes, 0, 1.0, 0.0,
                    in->compressed);
    else
        MatrixSetup(image->matrix, v.naxis, v.lengths, in->name, v.bitpix, headerBytes, v.blank,
                    v.bscale, v.bzero, in->compressed);
    // A window without a store would show a picture of nothing without a word.
    int32_t error = window->error ? window->error : window->store ? 0 : kWindowNoBuffer;
    if (error) {
        ErrorBox(Format("LoadImage: Error building image %d", error).c_str());
        image->status = error;
        return false;
    }
    int64_t blank64 = 0;
    if (v.bitpix == 64 && !tiles && Blank64(in, &blank64))
        DskStoreSetBlank64(window->store, blank64);
    return !tiles || AttachTiles(in, image);
}

// The header's texts, equinox and axes into the descriptor; the blank mark and the
// compression flag into the pixel chain.
void FillDescriptor(FITSin *in, Image *image, const HeaderValues &v) {
    ImageDescriptor *d = image->descriptor;
    TakeHeaderCards(in, d);
    FStringCopy(d->object, v.texts.object);
    FStringCopy(d->dateObs, v.texts.date);
    FStringCopy(d->bunit, v.texts.unit);
    d->headerEquinox = v.equinox;
    d->equinox = v.equinox;
    for (int32_t i = 0; i < v.naxis; ++i) {
        AxisDescriptor *a = d->axes[i];
        FStringCopy(a->ctype, v.texts.types[i]);
        a->length = v.lengths[i];
        a->crpix = v.crpix[i];
        a->crval = v.crval[i];
        a->cdelt = v.cdelt[i];
        a->crota = v.crota[i];
    }
    image->matrix->blankMark = v.blank != 0 ? BLANK_MARK : 0.0f;
    image->matrix->window->store->compressed = in->compressed;
}

// The description that converts positions, chosen from the header once the classic
// keywords are read, with the lookup tables of the file that its distortions name; a
// header wcslib refuses is said once, here.
void SetUpWorldCoordinates(FITSin *in, ImageDescriptor *d) {
    std::vector<WcsLookupTable> tables;
    const std::vector<WcsTableName> names = WcsLookupTablesNamed(d->headerCards,
                                                                 d->headerCardCount);
    if (!names.empty()) {
        std::string unread;  // a table left out: the refusal below names it
        ReadLookupTablesOf(in->name, in->compressed != 0, names, &tables, &unread);
    }
    std::string refusal;
    if (SetUpWorldPath(d, &refusal, tables) != 0)
        ErrorBox(Format("LoadImage: No world coordinates, wcslib refuses the header: %s",
                        refusal.c_str())
                     .c_str());
}

// Without DATAMAX or DATAMIN the first plane is measured; this overrides what the IRAF
// keywords gave. A failed measurement keeps the defaults. An image too large to show is
// refused from its header: its plane is not read for a range no picture will use.
void MeasureRange(Image *image, const HeaderValues &v) {
    FWindow *window = image->matrix->window;
    const int32_t height = v.naxis <= 1 ? 1 : v.lengths[1];
    if (!DibTooLarge(v.lengths[0], height).empty()) return;
    if (v.measure && FindDataRange(image->matrix, 0, &window->dataMax, &window->dataMin) != 0) {
        window->dataMax = v.dataMax;
        window->dataMin = v.dataMin;
    }
}

}  // namespace

void LoadImage(FITSin *in, Image *image) {
    if (!in || !image) return;
    HeaderValues v;
    if (!v.texts.Make() || !image->matrix || !image->matrix->window) {
        ErrorBox("LoadImage: Memory allocation failed");
        image->status = 1;
        return;
    }
    int64_t headerBytes = 0;
    if (!ReadHeader(in, image, &headerBytes)) return;

    int missing = LookUpKeywords(in->infoList, &v);
    FWindow *window = image->matrix->window;
    window->dataMax = v.dataMax;
    window->dataMin = v.dataMin;
    if (missing >= 0) {
        Fail(in, image, Format("LoadImage: Error obtaining FITS header Info %d", missing));
        return;
    }
    if (!CheckShape(in, image, v) || !BuildImage(in, image, v, headerBytes)) return;
    FillDescriptor(in, image, v);
    KillFString(image->name);
    image->name = MakeFString(in->hdu->imageName.c_str());
    ReadDSSKeywords(in->infoList, image->descriptor);
    ReadIRAFKeywords(in->infoList, image->descriptor, window);
    SetUpWorldCoordinates(in, image->descriptor);
    MeasureRange(image, v);
}

int32_t LoadImageFile(const FString *name, Image *image) {
    if (!image) return 1;
    FITSin *in = MakeFITSin(name);
    if (!in) return image->status = 1;
    LoadImage(in, image);
    KillFITSin(in);
    return image->status;
}
