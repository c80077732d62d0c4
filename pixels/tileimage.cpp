#include "pixels/tileimage.h"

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
    int (*open)(char *, int, int *), int (*create)(char *, int *),
    int (*truncate)(int, LONGLONG), int (*close)(int), int (*remove)(char *),
    int (*size)(int, LONGLONG *), int (*flush)(int), int (*seek)(int, LONGLONG),
    int (*read)(int, void *, long), int (*write)(int, void *, long));

namespace {

constexpr int64_t kVirtualRecord = 2880;
constexpr char kPrefix[] = "nebtile://";
// The largest tile decoded: cfitsio holds one tile of doubles at a time (2 GiB at most).
constexpr int64_t kMaxTilePixels = int64_t{1} << 28;

std::atomic<int64_t> bandsDecoded{0};

// The file cfitsio reads: record 0 is an empty primary header, the rest is the HDU as it
// stands at hduStart of the real file. Bytes past the real file's end (a last HDU whose
// padding is missing) read as zeros.
class VirtualFile {
public:
    explicit VirtualFile(const TileImageSpec &spec) : spec_(spec) {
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

    int64_t Size() const { return kVirtualRecord + spec_.hduBytes; }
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
            int64_t got = ReadReal(spec_.hduStart + pos_ - kVirtualRecord, out, n);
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
        if (!spec_.gzip) {
            if (fd_ < 0) fd_ = ::open(spec_.path.c_str(), O_RDONLY | O_CLOEXEC);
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
            FString *name = MakeFString(spec_.path.c_str());
            slot_ = name ? FileOpenRead(name) : 0;
            KillFString(name);
            if (slot_ < 1 || slot_ > kFileSlots) {
                slot_ = 0;
                return -1;
            }
            const FString *attached = GzFileName();
            FString *mine = MakeFString(spec_.path.c_str());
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

    TileImageSpec spec_;
    uint8_t primary_[kVirtualRecord];
    int64_t pos_ = 0;
    int16_t slot_ = 0;  // gzip: the slot the reader reads through
    int fd_ = -1;       // plain file
};

// The driver's handles: a number in the name cfitsio opens ("nebtile://7").
std::mutex tableLock;
std::map<int, VirtualFile *> table;
int nextHandle = 1;

VirtualFile *Lookup(int handle) {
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
    if (VirtualFile *f = Lookup(handle)) f->Close();
    return 0;
}
int DriverRemove(char *) { return FILE_NOT_OPENED; }
int DriverSize(int handle, LONGLONG *size) {
    VirtualFile *f = Lookup(handle);
    if (!f) return READ_ERROR;
    *size = f->Size();
    return 0;
}
int DriverFlush(int) { return 0; }
int DriverSeek(int handle, LONGLONG offset) {
    VirtualFile *f = Lookup(handle);
    if (!f) return SEEK_ERROR;
    f->Seek(offset);
    return 0;
}
int DriverRead(int handle, void *buffer, long nbytes) {
    VirtualFile *f = Lookup(handle);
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

// One HDU of a file opened through the driver: the virtual file and cfitsio's handle,
// positioned at the image.
class OpenHdu {
public:
    explicit OpenHdu(const TileImageSpec &spec) : file_(spec) {}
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

class TileSource : public PixelSource {
public:
    explicit TileSource(const TileImageSpec &spec) : spec_(spec), hdu_(spec) {}

    bool Open(std::string *problem) {
        if (hdu_.Open(problem) != 0) return false;
        int status = 0, naxis = 0;
        LONGLONG dims[9] = {0};
        fits_get_img_paramll(hdu_.fptr(), 9, &bitpix_, &naxis, dims, &status);
        if (status || naxis < 1 || naxis > 9) {
            *problem = status ? Reason(status) : Format("NAXIS = %d", naxis);
            hdu_.file().Close();
            return false;
        }
        int64_t written = 1;  // the pixels of a tile as ZTILEn say
        for (int i = 0; i < naxis; ++i) {
            long tile = i == 0 ? static_cast<long>(dims[0]) : 1;
            char key[FLEN_KEYWORD];
            std::snprintf(key, sizeof key, "ZTILE%d", i + 1);
            int keyStatus = 0;
            fits_read_key(hdu_.fptr(), TLONG, key, &tile, nullptr, &keyStatus);
            if (keyStatus) fits_clear_errmsg();
            if (dims[i] < 1) {
                *problem = Format("axis %d has length %lld", i + 1,
                                  static_cast<long long>(dims[i]));
                hdu_.file().Close();
                return false;
            }
            dims_.push_back(dims[i]);
            tiles_.push_back(std::max<int64_t>(1, std::min<int64_t>(tile, dims[i])));
            // cfitsio may size its tile buffers by ZTILEn as written.
            if (tile < 1) {
                *problem = Format("ZTILE%d = %ld", i + 1, tile);
                hdu_.file().Close();
                return false;
            }
            written = written > kMaxTilePixels / tile ? kMaxTilePixels + 1 : written * tile;
        }
        int64_t tilePixels = written;
        if (tilePixels > kMaxTilePixels) {
            *problem = Format("tiles of %lld pixels, more than the %lld decoded here",
                              static_cast<long long>(tilePixels),
                              static_cast<long long>(kMaxTilePixels));
            hdu_.file().Close();
            return false;
        }
        FindTileColumns();
        hdu_.file().Close();
        return true;
    }

    // The raw values in the image's own type, big-endian, one row band of one plane at a
    // time (TileImageRawData). The scaling is switched off for good: a source that has
    // given its raw data serves nothing else.
    int32_t RawData(const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                    std::string *problem) {
        std::lock_guard<std::mutex> lock(lock_);
        int status = 0;
        fits_set_bscale(hdu_.fptr(), 1.0, 0.0, &status);
        const int naxis = static_cast<int>(dims_.size());
        const int type = bitpix_ == BYTE_IMG    ? TBYTE
                         : bitpix_ == SHORT_IMG ? TSHORT
                         : bitpix_ == LONG_IMG  ? TINT
                         : bitpix_ == LONGLONG_IMG ? TLONGLONG
                         : bitpix_ == FLOAT_IMG ? TFLOAT
                                                : TDOUBLE;
        const int size = bitpix_ < 0 ? -bitpix_ / 8 : bitpix_ / 8;
        const int64_t width = dims_[0], height = naxis > 1 ? dims_[1] : 1;
        const int64_t planes = Rows() / height;
        const int64_t step = naxis > 1 ? tiles_[1] : 1;
        std::vector<uint8_t> band, out;
        for (int64_t plane = 0; status == 0 && plane < planes; ++plane) {
            for (int64_t y = 0; status == 0 && y < height; y += step) {
                int64_t rows = std::min<int64_t>(step, height - y), tileBand = 0, inBand = 0;
                Locate(plane * height + y, &tileBand, &inBand);
                std::string why;
                if (!CheckTiles(tileBand, &why)) {
                    *problem = why;
                    hdu_.file().Close();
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
                    fpixel[i] = lpixel[i] = static_cast<long>(rest % dims_[i] + 1);
                    rest /= dims_[i];
                }
                size_t n = static_cast<size_t>(width * rows);
                band.resize(n * size);
                double nanNull = std::nan("");
                float nanNullF = std::nanf("");
                void *null = type == TFLOAT    ? static_cast<void *>(&nanNullF)
                             : type == TDOUBLE ? static_cast<void *>(&nanNull)
                                               : nullptr;
                int anynul = 0;
                fits_read_subset(hdu_.fptr(), type, fpixel.data(), lpixel.data(), inc.data(),
                                 null, band.data(), &anynul, &status);
                if (status) break;
                out.resize(band.size());
                constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
                for (size_t i = 0; i < n; ++i)
                    for (int b = 0; b < size; ++b)  // host order to FITS order
                        out[i * size + b] = band[i * size + (kLittle ? size - 1 - b : b)];
                if (!put(out.data(), out.size())) {
                    *problem = "the copy could not be written";
                    hdu_.file().Close();
                    return 1;
                }
            }
        }
        hdu_.file().Close();
        if (status) *problem = Reason(status);
        return status ? 1 : 0;
    }

    PixelSource *Clone() const override {
        if (spec_.gzip) return nullptr;  // the gzip reader is one for the process
        std::unique_ptr<TileSource> copy(new (std::nothrow) TileSource(spec_));
        std::string problem;
        if (!copy || !copy->Open(&problem)) return nullptr;
        return copy.release();
    }

    int32_t Read(int64_t first, int64_t count, float *out) override {
        std::lock_guard<std::mutex> lock(lock_);
        int32_t rc = ReadLocked(first, count, out);
        hdu_.file().Close();
        return rc;
    }

private:
    int64_t Width() const { return dims_[0]; }
    int64_t Rows() const {
        int64_t rows = 1;
        for (size_t i = 1; i < dims_.size(); ++i) rows *= dims_[i];
        return rows;
    }

    // The band that holds row (the row's index over every axis after the first) and the
    // row's place in it.
    void Locate(int64_t row, int64_t *band, int64_t *rowInBand) const {
        int64_t b = 0, inBand = 0, bandStride = 1, inStride = 1;
        for (size_t i = 1; i < dims_.size(); ++i) {
            int64_t index = row % dims_[i];
            row /= dims_[i];
            int64_t tilesAlong = (dims_[i] + tiles_[i] - 1) / tiles_[i];
            int64_t tile = index / tiles_[i];
            int64_t start = tile * tiles_[i];
            int64_t extent = std::min(tiles_[i], dims_[i] - start);
            b += tile * bandStride;
            bandStride *= tilesAlong;
            inBand += (index - start) * inStride;
            inStride *= extent;
        }
        *band = b;
        *rowInBand = inBand;
    }

    // The table's columns of tiles: COMPRESSED_DATA, GZIP_COMPRESSED_DATA (tiles that
    // could not be quantised) and UNCOMPRESSED_DATA, and which of them hold deflate
    // streams (COMPRESSED_DATA of GZIP_1 and GZIP_2, GZIP_COMPRESSED_DATA); the heap's size.
    void FindTileColumns() {
        char type[FLEN_VALUE] = {0};
        int status = 0;
        fits_read_key(hdu_.fptr(), TSTRING, "ZCMPTYPE", type, nullptr, &status);
        const std::string cmptype = status ? "" : type;
        status = 0;
        LONGLONG pcount = 0;
        fits_read_key(hdu_.fptr(), TLONGLONG, "PCOUNT", &pcount, nullptr, &status);
        heapBytes_ = status ? 0 : pcount;
        struct Column {
            const char *name;
            bool deflate;
        };
        const Column columns[] = {{"COMPRESSED_DATA", cmptype == "GZIP_1" || cmptype == "GZIP_2"},
                                  {"GZIP_COMPRESSED_DATA", true},
                                  {"UNCOMPRESSED_DATA", false}};
        for (const Column &c : columns) {
            char name[FLEN_VALUE];
            std::snprintf(name, sizeof name, "%s", c.name);
            int column = 0;
            status = 0;
            if (fits_get_colnum(hdu_.fptr(), CASEINSEN, name, &column, &status) == 0)
                tileColumns_.push_back({column, c.deflate});
        }
        fits_clear_errmsg();
    }

    // cfitsio 4.2 trusts a tile's descriptor for its allocation and grows its output without
    // bound on a deflate stream that ends early: so each tile of the band is looked at
    // first. Its bytes must lie inside the heap and be no more than the tile can hold, and
    // a deflate stream must end within the tile's bytes. False with *why otherwise.
    bool CheckTiles(int64_t band, std::string *why) {
        const size_t n = dims_.size();
        int64_t tilePixels = 1, across = (dims_[0] + tiles_[0] - 1) / tiles_[0], stride = across,
                first = 0;
        for (size_t i = 0; i < n; ++i) tilePixels *= tiles_[i];
        for (size_t i = 1; i < n; ++i) {
            int64_t tilesAlong = (dims_[i] + tiles_[i] - 1) / tiles_[i];
            first += (band % tilesAlong) * stride;
            band /= tilesAlong;
            stride *= tilesAlong;
        }
        const int64_t room = tilePixels * 8;
        std::vector<uint8_t> out;
        for (int64_t t = first; t < first + across; ++t)
            for (const TileColumn &column : tileColumns_) {
                int status = 0, anynul = 0;
                LONGLONG length = 0, offset = 0;
                fits_read_descriptll(hdu_.fptr(), column.number, t + 1, &length, &offset, &status);
                if (status == 0 && length == 0) continue;
                // Elements of at most 8 bytes; compressed tiles take some more than raw.
                if (status == 0 && (length < 0 || offset < 0 || length > 2 * room + 4096 ||
                                    offset > heapBytes_ || length * 8 > 16 * room + 65536))
                    status = BAD_DIMEN;
                if (status == 0 && column.deflate && offset + length > heapBytes_)
                    status = BAD_DIMEN;
                if (status == 0 && column.deflate) {
                    std::vector<uint8_t> in(static_cast<size_t>(length));
                    fits_read_col(hdu_.fptr(), TBYTE, column.number, t + 1, 1, length, nullptr,
                                  in.data(), &anynul, &status);
                    out.resize(static_cast<size_t>(room) + 1);
                    if (status == 0 && !InflatesWithin(in, &out)) status = DATA_DECOMPRESSION_ERR;
                }
                if (status == 0) continue;
                *why = Format("tile %lld: %s", static_cast<long long>(t + 1),
                              Reason(status).c_str());
                return false;
            }
        return true;
    }

    // The whole stream inflates, ending within out's size less one byte.
    static bool InflatesWithin(std::vector<uint8_t> &in, std::vector<uint8_t> *out) {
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

    // Decodes the band: the pixels of its tiles, x fastest, as cfitsio gives them.
    int32_t Decode(int64_t band) {
        const int64_t wanted = band;
        size_t n = dims_.size();
        std::vector<long> fpixel(n), lpixel(n), inc(n, 1);
        fpixel[0] = 1;
        lpixel[0] = static_cast<long>(dims_[0]);
        int64_t pixels = dims_[0];
        for (size_t i = 1; i < n; ++i) {
            int64_t tilesAlong = (dims_[i] + tiles_[i] - 1) / tiles_[i];
            int64_t tile = band % tilesAlong;
            band /= tilesAlong;
            int64_t start = tile * tiles_[i];
            int64_t extent = std::min(tiles_[i], dims_[i] - start);
            fpixel[i] = static_cast<long>(start + 1);
            lpixel[i] = static_cast<long>(start + extent);
            pixels *= extent;
        }
        long firstRow = n > 1 ? fpixel[1] : 1L, lastRow = n > 1 ? lpixel[1] : 1L;
        std::string why;
        if (!CheckTiles(wanted, &why)) {
            ErrorBox(Format("TileStore: Error decoding the tiles of rows %ld to %ld: %s", firstRow,
                            lastRow, why.c_str()).c_str());
            band_ = -1;
            return 1;
        }
        int status = 0, anynul = 0;
        bool doubles = bitpix_ == DOUBLE_IMG || bitpix_ == LONGLONG_IMG;
        try {
            if (doubles) wide_.resize(static_cast<size_t>(pixels));
            else narrow_.resize(static_cast<size_t>(pixels));
        } catch (const std::bad_alloc &) {
            ErrorBox(Format("TileStore: No memory for a band of %lld pixels",
                            static_cast<long long>(pixels)).c_str());
            return 1;
        }
        if (doubles) {
            double null = BLANK_MARK;
            fits_read_subset(hdu_.fptr(), TDOUBLE, fpixel.data(), lpixel.data(), inc.data(),
                             &null, wide_.data(), &anynul, &status);
        } else {
            float null = BLANK_MARK;
            fits_read_subset(hdu_.fptr(), TFLOAT, fpixel.data(), lpixel.data(), inc.data(),
                             &null, narrow_.data(), &anynul, &status);
        }
        if (status) {
            ErrorBox(Format("TileStore: Error decoding the tiles of rows %ld to %ld: %s", firstRow,
                            lastRow, Reason(status).c_str()).c_str());
            band_ = -1;
            return 1;
        }
        // What cfitsio leaves as NaN or infinity is blank, as in every other image.
        if (doubles) {
            for (double &d : wide_)
                if (!std::isfinite(d)) d = BLANK_MARK;
        } else {
            for (float &f : narrow_)
                if (!std::isfinite(f)) f = BLANK_MARK;
        }
        ++bandsDecoded;
        return 0;
    }

    int32_t ReadLocked(int64_t first, int64_t count, float *out) {
        const int64_t width = Width(), total = width * Rows();
        if (first < 0 || count < 0 || first > total - count) {
            ErrorBox(Format("TileStore: Pixels %lld to %lld lie outside the image",
                            static_cast<long long>(first),
                            static_cast<long long>(first + count - 1)).c_str());
            return 3;
        }
        bool doubles = bitpix_ == DOUBLE_IMG || bitpix_ == LONGLONG_IMG;
        int64_t done = 0;
        while (done < count) {
            int64_t pixel = first + done;
            int64_t row = pixel / width, x = pixel % width;
            int64_t n = std::min(width - x, count - done);
            int64_t band = 0, rowInBand = 0;
            Locate(row, &band, &rowInBand);
            if (band != band_) {
                band_ = -1;
                if (Decode(band) != 0) return 1;
                band_ = band;
            }
            int64_t at = rowInBand * width + x;
            if (doubles) {
                for (int64_t i = 0; i < n; ++i) {
                    double d = wide_[static_cast<size_t>(at + i)];
                    out[done + i] = d > 1e38    ? 1e38f
                                    : d < -1e38 ? -1e38f
                                                : static_cast<float>(d);
                }
            } else {
                std::memcpy(out + done, narrow_.data() + at,
                            static_cast<size_t>(n) * sizeof(float));
            }
            done += n;
        }
        return 0;
    }

    TileImageSpec spec_;
    OpenHdu hdu_;
    std::mutex lock_;
    int bitpix_ = 0;
    std::vector<int64_t> dims_, tiles_;
    struct TileColumn {
        int number;
        bool deflate;
    };
    std::vector<TileColumn> tileColumns_;
    int64_t heapBytes_ = 0;
    int64_t band_ = -1;  // the band held, -1 none
    std::vector<float> narrow_;
    std::vector<double> wide_;
};

}  // namespace

PixelSource *MakeTileSource(const TileImageSpec &spec, std::string *problem) {
    std::unique_ptr<TileSource> source(new (std::nothrow) TileSource(spec));
    if (!source) {
        *problem = "no memory";
        return nullptr;
    }
    if (!source->Open(problem)) return nullptr;
    return source.release();
}

int64_t TileBandsDecoded() { return bandsDecoded.load(); }

int32_t TileImageRawData(const TileImageSpec &spec,
                         const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                         std::string *problem) {
    TileSource source(spec);
    if (!source.Open(problem)) return 1;
    return source.RawData(put, problem);
}
