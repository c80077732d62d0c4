// pixels/planerows.h: the rows of one plane of a file read by several threads at once, each
// thread from its own offsets of the file (of a gzip file: from the reader's restart
// points), for the passes that visit every row of a plane once (range, histogram, picture).
// The pixel window is not touched, so its single-threaded readers keep their contract; a
// pass that cannot be made here goes through the window instead, whose messages then say
// why.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

struct Matrix;

// What a band visitor gets: the index of the thread that calls it (0 .. workers - 1, the
// caller's own thread being 0), rows first .. first + rows - 1 of the plane (0-based), and
// their raw values row after row, dim[0] to a row (blanks as BLANK_MARK). A visitor must
// not call the platform or the slot tables; it keeps what it finds per worker, and the
// caller folds the workers' results in worker order.
using RowVisitor =
    std::function<void(int worker, int32_t first, int32_t rows, const float *values)>;

// The threads a pass over `pixels` pixels is worth: RowThreads(), but one for every
// RowMinimumPixels() at most; at least 1.
int RowWorkersFor(int64_t pixels);

// What the caller's thread may do while the others work: rowsDone counts the rows visited
// so far by all threads; tick runs on the caller's thread only, after each of its own bands
// and then every millisecond or so until the others are done, and stops every thread
// after its current band when it returns false (stopped is then set).
struct RowWatch {
    std::atomic<int64_t> rowsDone{0};
    std::function<bool()> tick;
    bool stopped = false;
};

// Visits rows from .. to - 1 of plane with `workers` threads (at least 2) in bands of whole
// rows, each thread taking the next band when it is free (from a pixel source: one
// consecutive stretch of the rows per thread, in order; from a gzip stream: the next piece
// of rows that begins at one of the gzip reader's restart points, its bands in order), so
// that bands come in no set order. A gzip stream is decoded apart from the reader
// (pixels/gzapart.h), and only once a pass through the window has decoded past the rows and
// laid points over them. Returns 1 when every row was read and visited; 0 when the plane
// cannot be read so (a gzip stream not decoded that far yet or by zlib, a store that has
// failed before, a file that cannot be opened or comes short, a thread that
// cannot be started) or the watch stopped it: nothing is shown then, what was visited must
// be given up, and the caller reads the rows through the window. The file slot is opened
// and closed on the caller's thread. Blocks until every thread is done.
int VisitPlaneRows(Matrix *matrix, int32_t plane, int32_t from, int32_t to, int workers,
                   const RowVisitor &visit, RowWatch *watch = nullptr);

// Threads for the passes over rows: as set by SetRowThreads, else NEBULITE_THREADS when it
// holds a number from 1 up, else the cores (at most 16). 1 means the caller's thread alone.
int RowThreads();
// The least pixels that make another thread worth starting (262144 unless set).
int64_t RowMinimumPixels();
// For tests and benchmarks: threads (0: back to the default) and the least pixels per
// thread (0: back to 262144).
void SetRowThreads(int threads, int64_t minimumPixels);
