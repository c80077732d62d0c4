#include "pixels/tiledecoder.h"

#include <errno.h>
#include <fcntl.h>
#include <fitsio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "fits/fstring.h"
#include "pixels/dskstore.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

// cfitsio's driver table is declared in its private header, which declares it for C only.
extern "C" int fits_register_driver(
    char *prefix, int (*init)(void), int (*shutdown)(void), int (*setoptions)(int),
    int (*getoptions)(int *), int (*getversion)(int *), int (*checkfile)(char *, char *, char *),
    int (*open)(char *, int, int *), int (*create)(char *, int *), int (*truncate)(int, LONGLONG),
    int (*close)(int), int (*remove)(char *), int (*size)(int, LONGLONG *), int (*flush)(int),
    int (*seek)(int, LONGLONG), int (*read)(int, void *, long), int (*write)(int, void *, long));

namespace {

constexpr int64_t kVirtualRecord = 2880;
constexpr char kPrefix[] = "nebtile://";

}  // namespace

// The file and the HDU cfitsio reads, named apart so that the decoder's record can hold them.
namespace tiledecoder {

// The file cfitsio reads: record 0 is an empty primary header, the rest is the HDU as it
// stands at hduStart of the real file. Bytes past the real file's end (a last HDU whose
// padding is missing) read as zeros.
class VirtualFile {
public:
    explicit VirtualFile(const TileHduPlace &tileHdu) : tileHdu_(tileHdu) {
        std::string cards = "SIMPLE  =                    T";
        cards.resize(80, ' ');
        auto add = [&](const char *text) {
            std::string c = text;
            c.resize(80, ' ');
            cards += c;
        };
        add("BITPIX  =                    8");
        add("NAXIS   =                    0");
        add("EXTEND  =                    T");
        add("END");
        cards.resize(kVirtualRecord, ' ');
        std::memcpy(primary_, cards.data(), kVirtualRecord);
    }
    ~VirtualFile() { Close(); }

    int64_t Size() const { return kVirtualRecord + tileHdu_.hduBytes; }
    void Seek(int64_t pos) { pos_ = pos; }

    // cfitsio's status: 0, END_OF_FILE past the end, READ_ERROR when the file fails.
    int Read(void *buffer, int64_t n) {
        if (n < 0 || pos_ < 0 || pos_ + n > Size()) return END_OF_FILE;
        uint8_t *out = static_cast<uint8_t *>(buffer);
        while (n > 0) {
            if (pos_ < kVirtualRecord) {
                int64_t k = std::min<int64_t>(n, kVirtualRecord - pos_);
                std::memcpy(out, primary_ + pos_, static_cast<size_t>(k));
                out += k, pos_ += k, n -= k;
                continue;
            }
            int64_t got = ReadReal(tileHdu_.hduStart + pos_ - kVirtualRecord, out, n);
            if (got < 0) return READ_ERROR;
            // Only the padding of the last record may be missing.
            if (got < n && pos_ + got < Size() - kVirtualRecord) return READ_ERROR;
            if (got < n) std::memset(out + got, 0, static_cast<size_t>(n - got));
            pos_ += n, n = 0;
        }
        return 0;
    }

    // Gives the file back: no file stays open between reads.
    void Close() {
        if (slot_) FileClose(slot_);
        slot_ = 0;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // Bytes of the real file at offset into out: the count that arrived, -1 on failure.
    int64_t ReadReal(int64_t offset, uint8_t *out, int64_t n) {
        // A plain file is read with a descriptor of its own, so that sources over it can be
        // read from several threads at once (the slot table is the main thread's).
        if (!tileHdu_.gzip) {
            if (fd_ < 0) fd_ = ::open(tileHdu_.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) return -1;
            int64_t done = 0;
            while (done < n) {
                ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(n - done),
                                      static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return -1;
                if (got == 0) break;
                done += got;
            }
            return done;
        }
        if (!slot_) {
            FString *name = MakeFString(tileHdu_.path.c_str());
            slot_ = name ? FileOpenRead(name) : 0;
            KillFString(name);
            if (slot_ < 1 || slot_ > kFileSlots) {
                slot_ = 0;
                return -1;
            }
            const FString *attached = GzFileName();
            FString *mine = MakeFString(tileHdu_.path.c_str());
            bool same = attached && mine && FStringEqual(attached, mine);
            KillFString(mine);
            if (same) GzAttachSlot(slot_);
            else if (GzOpen(slot_) != 0) return -1;
        }
        // Another user of the reader may have moved it since: position every time.
        if (GzSeek(offset) < 0) return -1;
        int64_t done = 0;
        while (done < n) {
            int32_t count = static_cast<int32_t>(std::min<int64_t>(n - done, 1 << 30));
            int32_t asked = count;
            int16_t rc = GzRead(&count, out + done);
            if (rc < 0) return -1;
            if (rc == 1 && count == asked) break;  // at the end already
            done += count;
            if (rc == 1 || count < asked) break;
        }
        return done;
    }

    TileHduPlace tileHdu_;
    uint8_t primary_[kVirtualRecord];
    int64_t pos_ = 0;
    int16_t slot_ = 0;  // gzip: the slot the reader reads through
    int fd_ = -1;       // plain file
};

}  // namespace tiledecoder

namespace {

// The driver's handles: a number in the name cfitsio opens ("nebtile://7").
std::mutex tableLock;
std::map<int, tiledecoder::VirtualFile *> table;
int nextHandle = 1;

tiledecoder::VirtualFile *Lookup(int handle) {
    std::lock_guard<std::mutex> lock(tableLock);
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

int DriverOk() { return 0; }
int DriverOption(int) { return 0; }
int DriverOptions(int *options) { return *options = 0; }
int DriverVersion(int *version) { return *version = 1, 0; }
int DriverCheck(char *, char *, char *) { return 0; }
int DriverOpen(char *filename, int rwmode, int *handle) {
    if (rwmode != READONLY) return FILE_NOT_OPENED;
    int h = std::atoi(filename);
    if (!Lookup(h)) return FILE_NOT_OPENED;
    *handle = h;
    return 0;
}
int DriverCreate(char *, int *) { return FILE_NOT_CREATED; }
int DriverTruncate(int, LONGLONG) { return WRITE_ERROR; }
int DriverClose(int handle) {
    if (tiledecoder::VirtualFile *f = Lookup(handle)) f->Close();
    return 0;
}
int DriverRemove(char *) { return FILE_NOT_OPENED; }
int DriverSize(int handle, LONGLONG *size) {
    tiledecoder::VirtualFile *f = Lookup(handle);
    if (!f) return READ_ERROR;
    *size = f->Size();
    return 0;
}
int DriverFlush(int) { return 0; }
int DriverSeek(int handle, LONGLONG offset) {
    tiledecoder::VirtualFile *f = Lookup(handle);
    if (!f) return SEEK_ERROR;
    f->Seek(offset);
    return 0;
}
int DriverRead(int handle, void *buffer, long nbytes) {
    tiledecoder::VirtualFile *f = Lookup(handle);
    return f ? f->Read(buffer, nbytes) : READ_ERROR;
}
int DriverWrite(int, void *, long) { return WRITE_ERROR; }

// Registers the driver once; false when cfitsio refuses it.
bool DriverReady() {
    static const bool ready = [] {
        fits_init_cfitsio();
        char prefix[sizeof kPrefix];
        std::memcpy(prefix, kPrefix, sizeof kPrefix);
        return fits_register_driver(prefix, DriverOk, DriverOk, DriverOption, DriverOptions,
                                    DriverVersion, DriverCheck, DriverOpen, DriverCreate,
                                    DriverTruncate, DriverClose, DriverRemove, DriverSize,
                                    DriverFlush, DriverSeek, DriverRead, DriverWrite) == 0;
    }();
    return ready;
}

// cfitsio's reason for status, with the messages on its stack, which is emptied.
std::string Reason(int status) {
    char text[FLEN_STATUS] = {0};
    fits_get_errstatus(status, text);
    std::string reason = text;
    char message[FLEN_ERRMSG];
    std::string detail;
    while (fits_read_errmsg(message)) detail = message;  // the last is the first cause
    if (!detail.empty()) reason += " (" + detail + ")";
    return reason;
}

}  // namespace

namespace tiledecoder {

// One HDU of a file opened through the driver: the virtual file and cfitsio's handle,
// positioned at the image.
class OpenHdu {
public:
    explicit OpenHdu(const TileHduPlace &tileHdu) : file_(tileHdu) {}
    ~OpenHdu() {
        int status = 0;
        if (fptr_) fits_close_file(fptr_, &status);
        fits_clear_errmsg();
        std::lock_guard<std::mutex> lock(tableLock);
        if (handle_) table.erase(handle_);
    }
    OpenHdu(const OpenHdu &) = delete;
    OpenHdu &operator=(const OpenHdu &) = delete;

    // 0, or cfitsio's status with *problem.
    int Open(std::string *problem) {
        if (!DriverReady()) {
            *problem = "cfitsio does not take the reader of this program";
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(tableLock);
            handle_ = nextHandle++;
            table[handle_] = &file_;
        }
        std::string name = kPrefix + std::to_string(handle_);
        int status = 0, type = 0;
        fits_open_file(&fptr_, name.c_str(), READONLY, &status);
        if (!status) fits_movabs_hdu(fptr_, 2, &type, &status);
        if (!status && !fits_is_compressed_image(fptr_, &status) && !status) {
            *problem = "the HDU is not a tile-compressed image";
            file_.Close();
            return -1;
        }
        file_.Close();
        if (status) *problem = Reason(status);
        return status;
    }
    fitsfile *fptr() const { return fptr_; }
    VirtualFile &file() { return file_; }

private:
    VirtualFile file_;
    fitsfile *fptr_ = nullptr;
    int handle_ = 0;
};

// The band geometry of a shape: a band is one tile along every axis after the first and
}  // namespace tiledecoder

namespace {

// all the tiles across the first.
struct BandBox {
    std::vector<long> fpixel, lpixel;  // cfitsio's corners of the band, 1-based
    int64_t pixels = 0;                // the band's pixels
    int64_t firstTile = 0;             // the table's row (0-based) of its first tile
};

BandBox BoxOfBand(const TileShape &shape, int64_t band) {
    const size_t n = shape.dims.size();
    BandBox box;
    box.fpixel.assign(n, 1);
    box.lpixel.assign(n, 1);
    box.lpixel[0] = static_cast<long>(shape.dims[0]);
    box.pixels = shape.dims[0];
    const int64_t across = (shape.dims[0] + shape.tiles[0] - 1) / shape.tiles[0];
    int64_t stride = across;
    for (size_t i = 1; i < n; ++i) {
        int64_t tilesAlong = (shape.dims[i] + shape.tiles[i] - 1) / shape.tiles[i];
        int64_t tile = band % tilesAlong;
        band /= tilesAlong;
        int64_t start = tile * shape.tiles[i];
        int64_t extent = std::min(shape.tiles[i], shape.dims[i] - start);
        box.fpixel[i] = static_cast<long>(start + 1);
        box.lpixel[i] = static_cast<long>(start + extent);
        box.pixels *= extent;
        box.firstTile += tile * stride;
        stride *= tilesAlong;
    }
    return box;
}

}  // namespace

struct TileDecoder {
    explicit TileDecoder(const TileHduPlace &tileHdu) : hdu(tileHdu) {}

    tiledecoder::OpenHdu hdu;
    TileShape shape;
    struct TileColumn {
        int number;
        bool deflate;
        bool values;  // UNCOMPRESSED_DATA: the tile's values themselves, never more than it has
    };
    std::vector<TileColumn> tileColumns;
    int64_t heapBytes = 0;
    int64_t band = -1;  // the band held, -1 none
    bool rawGiven = false;
    // NOCOMPRESS tiles whose values stand in COMPRESSED_DATA: read here, not by cfitsio.
    struct Stored {
        int column = 0;  // 0: none
        double bscale = 1, bzero = 0;
        bool haveBlank = false;
        LONGLONG blank = 0;
    } stored;
    std::vector<float> narrow;
    std::vector<double> wide;
};

namespace {

bool Wide(const TileDecoder *d) {
    return d->shape.bitpix == DOUBLE_IMG || d->shape.bitpix == LONGLONG_IMG;
}

int64_t Rows(const TileShape &shape) {
    int64_t rows = 1;
    for (size_t i = 1; i < shape.dims.size(); ++i) rows *= shape.dims[i];
    return rows;
}

// The band that holds row (the row's index over every axis after the first) and the
// row's place in it.
void Locate(const TileShape &shape, int64_t row, int64_t *band, int64_t *rowInBand) {
    int64_t b = 0, inBand = 0, bandStride = 1, inStride = 1;
    for (size_t i = 1; i < shape.dims.size(); ++i) {
        int64_t index = row % shape.dims[i];
        row /= shape.dims[i];
        int64_t tilesAlong = (shape.dims[i] + shape.tiles[i] - 1) / shape.tiles[i];
        int64_t tile = index / shape.tiles[i];
        int64_t start = tile * shape.tiles[i];
        int64_t extent = std::min(shape.tiles[i], shape.dims[i] - start);
        b += tile * bandStride;
        bandStride *= tilesAlong;
        inBand += (index - start) * inStride;
        inStride *= extent;
    }
    *band = b;
    *rowInBand = inBand;
}

// The band's rows along the second axis, 1-based, for the note.
void NoteBand(const BandBox &box, const TileBandNote &note) {
    if (note)
        note(box.fpixel.size() > 1 ? box.fpixel[1] : 1, box.lpixel.size() > 1 ? box.lpixel[1] : 1);
}

// The shape as cfitsio reads it, with ZTILEn checked: null problem text when it serves.
bool ReadShape(TileDecoder *d, std::string *problem) {
    fitsfile *f = d->hdu.fptr();
    int status = 0, naxis = 0, bitpix = 0;
    LONGLONG dims[9] = {0};
    fits_get_img_paramll(f, 9, &bitpix, &naxis, dims, &status);
    if (status || naxis < 1 || naxis > 9) {
        *problem = status ? Reason(status) : Format("NAXIS = %d", naxis);
        return false;
    }
    d->shape.bitpix = bitpix;
    int64_t written = 1;  // the pixels of a tile as ZTILEn say
    for (int i = 0; i < naxis; ++i) {
        long tile = i == 0 ? static_cast<long>(dims[0]) : 1;
        char key[FLEN_KEYWORD];
        std::snprintf(key, sizeof key, "ZTILE%d", i + 1);
        int keyStatus = 0;
        fits_read_key(f, TLONG, key, &tile, nullptr, &keyStatus);
        if (keyStatus) fits_clear_errmsg();
        if (dims[i] < 1) {
            *problem = Format("axis %d has length %lld", i + 1, static_cast<long long>(dims[i]));
            return false;
        }
        d->shape.dims.push_back(dims[i]);
        d->shape.tiles.push_back(std::max<int64_t>(1, std::min<int64_t>(tile, dims[i])));
        // cfitsio may size its tile buffers by ZTILEn as written.
        if (tile < 1) {
            *problem = Format("ZTILE%d = %ld", i + 1, tile);
            return false;
        }
        written = written > kMaxTilePixels / tile ? kMaxTilePixels + 1 : written * tile;
    }
    if (written > kMaxTilePixels) {
        *problem = Format("tiles of %lld pixels, more than the %lld decoded here",
                          static_cast<long long>(written), static_cast<long long>(kMaxTilePixels));
        return false;
    }
    return true;
}

// The table's columns of tiles: COMPRESSED_DATA, GZIP_COMPRESSED_DATA (tiles that could not
// be quantised) and UNCOMPRESSED_DATA, and which of them hold deflate streams
// (COMPRESSED_DATA of GZIP_1 and GZIP_2, GZIP_COMPRESSED_DATA); the heap's size.
// The image's BSCALE, BZERO and null value (ZBLANK, else BLANK), as cfitsio applies them to
// the tiles it decodes.
void ReadStoredScaling(fitsfile *f, TileDecoder::Stored *stored) {
    int status = 0;
    if (fits_read_key(f, TDOUBLE, "BSCALE", &stored->bscale, nullptr, &status)) stored->bscale = 1;
    status = 0;
    if (fits_read_key(f, TDOUBLE, "BZERO", &stored->bzero, nullptr, &status)) stored->bzero = 0;
    for (const char *key : {"ZBLANK", "BLANK"}) {
        if (stored->haveBlank) break;
        char name[FLEN_KEYWORD];
        std::snprintf(name, sizeof name, "%s", key);
        status = 0;
        stored->haveBlank = fits_read_key(f, TLONGLONG, name, &stored->blank, nullptr, &status) ==
                            0;
    }
}

void FindTileColumns(TileDecoder *d) {
    fitsfile *f = d->hdu.fptr();
    char type[FLEN_VALUE] = {0};
    int status = 0;
    fits_read_key(f, TSTRING, "ZCMPTYPE", type, nullptr, &status);
    const std::string cmptype = status ? "" : type;
    status = 0;
    LONGLONG pcount = 0;
    fits_read_key(f, TLONGLONG, "PCOUNT", &pcount, nullptr, &status);
    d->heapBytes = status ? 0 : pcount;
    struct Column {
        const char *name;
        bool deflate, values;
    };
    const Column columns[] = {{"COMPRESSED_DATA", cmptype == "GZIP_1" || cmptype == "GZIP_2",
                               false},
                              {"GZIP_COMPRESSED_DATA", true, false},
                              {"UNCOMPRESSED_DATA", false, true}};
    for (const Column &c : columns) {
        char name[FLEN_VALUE];
        std::snprintf(name, sizeof name, "%s", c.name);
        int column = 0;
        status = 0;
        if (fits_get_colnum(f, CASEINSEN, name, &column, &status) == 0)
            d->tileColumns.push_back({column, c.deflate, c.values});
        if (status == 0 && cmptype == "NOCOMPRESS" && &c == &columns[0]) d->stored.column = column;
    }
    if (d->stored.column) ReadStoredScaling(f, &d->stored);
    fits_clear_errmsg();
}

// The whole stream inflates, ending within out's size less one byte.
bool InflatesWithin(std::vector<uint8_t> &in, std::vector<uint8_t> *out) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return false;  // gzip or zlib header
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(out->size());
    int rc = inflate(&z, Z_FINISH);
    bool whole = rc == Z_STREAM_END && z.avail_out > 0;
    inflateEnd(&z);
    return whole;
}

// cfitsio 4.2 trusts a tile's descriptor for its allocation and grows its output without
// bound on a deflate stream that ends early: so each tile of the band is looked at first.
// Its bytes must lie inside the heap and be no more than the tile can hold, and a deflate
// stream must end within the tile's bytes. False with *why otherwise.
bool CheckTiles(TileDecoder *d, const BandBox &box, std::string *why) {
    const TileShape &shape = d->shape;
    int64_t tilePixels = 1;
    for (int64_t t : shape.tiles) tilePixels *= t;
    const int64_t across = (shape.dims[0] + shape.tiles[0] - 1) / shape.tiles[0];
    const int64_t room = tilePixels * 8;
    std::vector<uint8_t> out;
    for (int64_t t = box.firstTile; t < box.firstTile + across; ++t)
        for (const TileDecoder::TileColumn &column : d->tileColumns) {
            int status = 0, anynul = 0;
            LONGLONG length = 0, offset = 0;
            fits_read_descriptll(d->hdu.fptr(), column.number, t + 1, &length, &offset, &status);
            if (status == 0 && length == 0) continue;
            // Elements of at most 8 bytes; compressed tiles take some more than raw.
            if (status == 0 && (length < 0 || offset < 0 || length > 2 * room + 4096 ||
                                offset > d->heapBytes || length * 8 > 16 * room + 65536))
                status = BAD_DIMEN;
            if (status == 0 && column.deflate && offset + length > d->heapBytes) status = BAD_DIMEN;
            // cfitsio copies such a tile into a buffer of the tile's own pixels.
            const int64_t x0 = (t - box.firstTile) * shape.tiles[0];
            const int64_t pixels = std::min(shape.tiles[0], shape.dims[0] - x0) *
                                   (box.pixels / shape.dims[0]);
            if (status == 0 && column.values && length > pixels) status = BAD_DIMEN;
            if (status == 0 && column.deflate) {
                std::vector<uint8_t> in(static_cast<size_t>(length));
                fits_read_col(d->hdu.fptr(), TBYTE, column.number, t + 1, 1, length, nullptr,
                              in.data(), &anynul, &status);
                out.resize(static_cast<size_t>(room) + 1);
                if (status == 0 && !InflatesWithin(in, &out)) status = DATA_DECOMPRESSION_ERR;
            }
            if (status == 0) continue;
            *why = Format("tile %lld: %s", static_cast<long long>(t + 1), Reason(status).c_str());
            return false;
        }
    return true;
}

// The band's values as NOCOMPRESS tiles store them in COMPRESSED_DATA (as astropy writes
// them; cfitsio 4.2 reads stored tiles only from UNCOMPRESSED_DATA): big-endian, in the
// band's order (the first axis fastest), into *bytes. 0; 1 with *why; 2 when the band's
// first tile has no bytes there (cfitsio reads the band).
int StoredBand(TileDecoder *d, const BandBox &box, std::vector<uint8_t> *bytes, std::string *why) {
    const TileShape &shape = d->shape;
    const int64_t size = std::abs(shape.bitpix) / 8, rows = box.pixels / shape.dims[0];
    const int64_t across = (shape.dims[0] + shape.tiles[0] - 1) / shape.tiles[0];
    bytes->assign(static_cast<size_t>(box.pixels * size), 0);
    std::vector<uint8_t> tile;
    for (int64_t t = 0; t < across; ++t) {
        const LONGLONG row = box.firstTile + t + 1;
        const int64_t x0 = t * shape.tiles[0], width = std::min(shape.tiles[0], shape.dims[0] - x0);
        int status = 0, anynul = 0;
        LONGLONG length = 0, offset = 0;
        fits_read_descriptll(d->hdu.fptr(), d->stored.column, row, &length, &offset, &status);
        if (status == 0 && length == 0 && t == 0) return 2;
        if (status == 0 && (length != width * rows * size || offset + length > d->heapBytes)) {
            *why = Format("tile %lld: %lld bytes for %lld values of %lld bytes",
                          static_cast<long long>(row), static_cast<long long>(length),
                          static_cast<long long>(width * rows), static_cast<long long>(size));
            return 1;
        }
        tile.resize(static_cast<size_t>(length));
        if (status == 0)
            fits_read_col(d->hdu.fptr(), TBYTE, d->stored.column, row, 1, length, nullptr,
                          tile.data(), &anynul, &status);
        if (status) {
            *why = Format("tile %lld: %s", static_cast<long long>(row), Reason(status).c_str());
            return 1;
        }
        for (int64_t r = 0; r < rows; ++r)  // the tile's rows are the band's
            std::memcpy(&(*bytes)[static_cast<size_t>((r * shape.dims[0] + x0) * size)],
                        &tile[static_cast<size_t>(r * width * size)],
                        static_cast<size_t>(width * size));
    }
    return 0;
}

// One big-endian value of the image's type, and whether it is the null value.
double StoredValue(const uint8_t *at, int bitpix, const TileDecoder::Stored &stored, bool *null) {
    const int size = std::abs(bitpix) / 8;
    uint64_t bits = 0;
    for (int b = 0; b < size; ++b) bits = bits << 8 | at[b];
    double v = 0;
    if (bitpix == FLOAT_IMG) {
        uint32_t b32 = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &b32, 4);
        v = f;
    } else if (bitpix == DOUBLE_IMG) {
        std::memcpy(&v, &bits, 8);
    } else {
        // Sign-extend from the value's width (8-bit data are unsigned).
        int64_t i = bitpix == BYTE_IMG
                        ? static_cast<int64_t>(bits)
                        : static_cast<int64_t>(bits << (64 - 8 * size)) >> (64 - 8 * size);
        *null = stored.haveBlank && i == stored.blank;
        v = static_cast<double>(i);
    }
    return v * stored.bscale + stored.bzero;
}

// The band's stored values in physical units into the decoder's buffer.
void StoredValues(TileDecoder *d, const std::vector<uint8_t> &bytes, int64_t pixels) {
    const int size = std::abs(d->shape.bitpix) / 8;
    for (int64_t i = 0; i < pixels; ++i) {
        bool null = false;
        double v = StoredValue(&bytes[static_cast<size_t>(i * size)], d->shape.bitpix, d->stored,
                               &null);
        if (null) v = BLANK_MARK;
        if (Wide(d)) d->wide[static_cast<size_t>(i)] = v;
        else d->narrow[static_cast<size_t>(i)] = static_cast<float>(v);
    }
}

// cfitsio decodes the band into the decoder's buffer. False with *problem.
bool CfitsioBand(TileDecoder *d, const BandBox &box, std::string *problem) {
    std::vector<long> fpixel = box.fpixel, lpixel = box.lpixel, inc(fpixel.size(), 1);
    int status = 0, anynul = 0;
    if (Wide(d)) {
        double null = BLANK_MARK;
        fits_read_subset(d->hdu.fptr(), TDOUBLE, fpixel.data(), lpixel.data(), inc.data(), &null,
                         d->wide.data(), &anynul, &status);
    } else {
        float null = BLANK_MARK;
        fits_read_subset(d->hdu.fptr(), TFLOAT, fpixel.data(), lpixel.data(), inc.data(), &null,
                         d->narrow.data(), &anynul, &status);
    }
    if (status) *problem = Reason(status);
    return status == 0;
}

// Decodes the band into the decoder's buffer: the pixels of its tiles, x fastest, as
// cfitsio gives them, what it leaves as NaN or infinity blank.
int32_t DecodeBand(TileDecoder *d, int64_t band, const TileBandNote &note, std::string *problem) {
    const BandBox box = BoxOfBand(d->shape, band);
    NoteBand(box, note);
    if (!CheckTiles(d, box, problem)) return 1;
    const bool wide = Wide(d);
    try {
        if (wide) d->wide.resize(static_cast<size_t>(box.pixels));
        else d->narrow.resize(static_cast<size_t>(box.pixels));
    } catch (const std::bad_alloc &) {
        *problem = Format("no memory for a band of %lld pixels",
                          static_cast<long long>(box.pixels));
        return 1;
    }
    std::vector<uint8_t> bytes;
    const int stored = d->stored.column ? StoredBand(d, box, &bytes, problem) : 2;
    if (stored == 1) return 1;
    if (stored == 0) StoredValues(d, bytes, box.pixels);
    else if (!CfitsioBand(d, box, problem)) return 1;
    if (wide) {
        for (double &v : d->wide)
            if (!std::isfinite(v)) v = BLANK_MARK;
    } else {
        for (float &v : d->narrow)
            if (!std::isfinite(v)) v = BLANK_MARK;
    }
    return 0;
}

int32_t ReadPixels(TileDecoder *d, int64_t first, int64_t count, float *out,
                   const TileBandNote &note, std::string *problem) {
    const int64_t width = d->shape.dims[0], total = width * Rows(d->shape);
    if (d->rawGiven || first < 0 || count < 0 || first > total - count) {
        *problem = Format("pixels %lld to %lld lie outside the image",
                          static_cast<long long>(first), static_cast<long long>(first + count - 1));
        return 1;
    }
    const bool wide = Wide(d);
    int64_t done = 0;
    while (done < count) {
        int64_t pixel = first + done;
        int64_t row = pixel / width, x = pixel % width;
        int64_t n = std::min(width - x, count - done);
        int64_t band = 0, rowInBand = 0;
        Locate(d->shape, row, &band, &rowInBand);
        if (band != d->band) {
            d->band = -1;
            if (DecodeBand(d, band, note, problem) != 0) return 1;
            d->band = band;
        }
        int64_t at = rowInBand * width + x;
        if (wide) {
            for (int64_t i = 0; i < n; ++i) {
                double v = d->wide[static_cast<size_t>(at + i)];
                out[done + i] = v > 1e38 ? 1e38f : v < -1e38 ? -1e38f : static_cast<float>(v);
            }
        } else {
            std::memcpy(out + done, d->narrow.data() + at, static_cast<size_t>(n) * sizeof(float));
        }
        done += n;
    }
    return 0;
}

// The cfitsio type that holds the image's raw values.
int RawType(int bitpix) {
    return bitpix == BYTE_IMG       ? TBYTE
           : bitpix == SHORT_IMG    ? TSHORT
           : bitpix == LONG_IMG     ? TINT
           : bitpix == LONGLONG_IMG ? TLONGLONG
           : bitpix == FLOAT_IMG    ? TFLOAT
                                    : TDOUBLE;
}

// Where plane (counted over the axes after the second, from 0) begins in a band that holds
// it, in planes of the band's rows.
int64_t PlaneInBand(const TileShape &shape, const BandBox &box, int64_t plane) {
    int64_t at = 0, stride = 1;
    for (size_t i = 2; i < shape.dims.size(); ++i) {
        at += (plane % shape.dims[i] - (box.fpixel[i] - 1)) * stride;
        plane /= shape.dims[i];
        stride *= box.lpixel[i] - box.fpixel[i] + 1;
    }
    return at;
}

// The raw values, one band of tile rows of one plane at a time. The scaling is switched off
// for good.
int32_t RawData(TileDecoder *d, const TileBandNote &note,
                const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                std::string *problem) {
    d->rawGiven = true;
    const TileShape &shape = d->shape;
    int status = 0;
    fits_set_bscale(d->hdu.fptr(), 1.0, 0.0, &status);
    const int naxis = static_cast<int>(shape.dims.size());
    const int type = RawType(shape.bitpix);
    const int size = shape.bitpix < 0 ? -shape.bitpix / 8 : shape.bitpix / 8;
    const int64_t width = shape.dims[0], height = naxis > 1 ? shape.dims[1] : 1;
    const int64_t planes = Rows(shape) / height;
    const int64_t step = naxis > 1 ? shape.tiles[1] : 1;
    std::vector<uint8_t> band, out;
    for (int64_t plane = 0; status == 0 && plane < planes; ++plane) {
        for (int64_t y = 0; status == 0 && y < height; y += step) {
            int64_t rows = std::min<int64_t>(step, height - y), tileBand = 0, inBand = 0;
            Locate(shape, plane * height + y, &tileBand, &inBand);
            const BandBox box = BoxOfBand(shape, tileBand);
            if (note) note(y + 1, y + rows);
            if (!CheckTiles(d, box, problem)) return 1;
            const int stored = d->stored.column ? StoredBand(d, box, &out, problem) : 2;
            if (stored == 1) return 1;
            if (stored == 0) {
                const size_t start = static_cast<size_t>(PlaneInBand(shape, box, plane) * width *
                                                         rows * size);
                if (put(out.data() + start, static_cast<size_t>(width * rows * size))) continue;
                *problem = "the copy could not be written";
                return 1;
            }
            std::vector<long> fpixel(naxis, 1), lpixel(naxis, 1), inc(naxis, 1);
            lpixel[0] = static_cast<long>(width);
            if (naxis > 1) {
                fpixel[1] = static_cast<long>(y + 1);
                lpixel[1] = static_cast<long>(y + rows);
            }
            int64_t rest = plane;
            for (int i = 2; i < naxis; ++i) {
                fpixel[i] = lpixel[i] = static_cast<long>(rest % shape.dims[i] + 1);
                rest /= shape.dims[i];
            }
            size_t n = static_cast<size_t>(width * rows);
            band.resize(n * size);
            double nanNull = std::nan("");
            float nanNullF = std::nanf("");
            void *null = type == TFLOAT    ? static_cast<void *>(&nanNullF)
                         : type == TDOUBLE ? static_cast<void *>(&nanNull)
                                           : nullptr;
            int anynul = 0;
            fits_read_subset(d->hdu.fptr(), type, fpixel.data(), lpixel.data(), inc.data(), null,
                             band.data(), &anynul, &status);
            if (status) break;
            out.resize(band.size());
            constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
            for (size_t i = 0; i < n; ++i)
                for (int b = 0; b < size; ++b)  // host order to FITS order
                    out[i * size + b] = band[i * size + (kLittle ? size - 1 - b : b)];
            if (!put(out.data(), out.size())) {
                *problem = "the copy could not be written";
                return 1;
            }
        }
    }
    if (status) *problem = Reason(status);
    return status ? 1 : 0;
}

}  // namespace

TileDecoder *MakeTileDecoder(const TileHduPlace &tileHdu, std::string *problem) {
    std::unique_ptr<TileDecoder> d(new (std::nothrow) TileDecoder(tileHdu));
    if (!d) {
        *problem = "no memory";
        return nullptr;
    }
    bool ok = d->hdu.Open(problem) == 0 && ReadShape(d.get(), problem);
    if (ok) FindTileColumns(d.get());
    d->hdu.file().Close();
    return ok ? d.release() : nullptr;
}

void KillTileDecoder(TileDecoder *decoder) { delete decoder; }

const TileShape &TileDecoderShape(const TileDecoder *decoder) { return decoder->shape; }

int32_t TileDecoderRead(TileDecoder *decoder, int64_t first, int64_t count, float *out,
                        const TileBandNote &note, std::string *problem) {
    return ReadPixels(decoder, first, count, out, note, problem);
}

int32_t TileDecoderRawData(TileDecoder *decoder, const TileBandNote &note,
                           const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                           std::string *problem) {
    return RawData(decoder, note, put, problem);
}
