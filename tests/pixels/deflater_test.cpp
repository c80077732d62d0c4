#include "pixels/deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "support/fits_fixture.h"

namespace {

// Raw inflate of data; *ended tells whether the final block ended exactly at its end.
Bytes InflateRaw(const Bytes &data, bool *ended) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(1 << 20);
    z.next_in = const_cast<uint8_t *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    *ended = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

// Pieces of 1, 2, 7, 65536 and 200000 bytes (runs, text-like and random bytes), deflated one
// by one and put one after the other, inflate as one stream that ends with the last; their
// Adler-32 taken in the same steps is zlib's of the whole.
TEST(Deflater, PiecesJoinIntoOneStream) {
    std::unique_ptr<Deflater> deflater = MakeDeflater();
    ASSERT_TRUE(deflater);
    std::mt19937 random(5);
    Bytes input, stream;
    uint32_t adler = 1;
    const size_t sizes[] = {1, 2, 7, 65536, 200000};
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(sizes[k]);
        Bytes piece(sizes[k]);
        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = k == 3   ? uint8_t(i / 300)
                       : k == 4 ? uint8_t(random())
                                : uint8_t('a' + i % 5);
        Bytes out(deflater->Bound(piece.size()));
        const size_t made = deflater->Piece(piece.data(), piece.size(), k == 4, out.data(),
                                            out.size());
        ASSERT_GT(made, 0u);
        stream.insert(stream.end(), out.begin(), out.begin() + made);
        input.insert(input.end(), piece.begin(), piece.end());
        adler = StreamAdler32(adler, piece.data(), piece.size());
    }
    bool ended = false;
    EXPECT_TRUE(InflateRaw(stream, &ended) == input);
    EXPECT_TRUE(ended);
    EXPECT_EQ(adler, adler32(1, input.data(), static_cast<uInt>(input.size())));
}

// Output room too small for the piece is a failure, last piece or not.
TEST(Deflater, TooLittleRoomFails) {
    std::unique_ptr<Deflater> deflater = MakeDeflater();
    ASSERT_TRUE(deflater);
    std::mt19937 random(9);
    Bytes piece(5000);
    for (uint8_t &b : piece) b = uint8_t(random());
    Bytes out(1000);
    for (bool last : {false, true}) {
        SCOPED_TRACE(last);
        EXPECT_EQ(deflater->Piece(piece.data(), piece.size(), last, out.data(), out.size()), 0u);
    }
}
