// movie_pass: the Movie dialog played headless over every plane of a cube at dwell 0, as
// the dialog does it: Play loads the first plane through FITS2DIB without progress box,
// each timer tick shows a plane and loads the next. Prints the planes per second, first to
// last plane, and the median load time of the first and of the last ten planes; on stderr
// the gzip reader's counters (bytes decoded, delivered by its lookahead thread and by its
// read-ahead workers).
//   movie_pass FILE [--planes] [--range LOW HIGH] [--workers N]
// --planes: also each plane's load time; --range: a user pixel range, so that no plane's
// range is measured first (one pass over each plane instead of two); --workers: the gzip
// reader's read-ahead threads (0: none, and no lookahead thread either).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fits/image.h"
#include "fits/loaddriver.h"
#include "pixels/gzreader.h"
#include "ui/movie.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Plays the movie from plane 1 to the last. loadMs[p - 1] is the time of the action that
// loads plane p: Play for plane 1, the tick showing plane p - 1 for the others.
class Player : public DialogRunner {
public:
    std::vector<double> loadMs;
    int16_t RunModal(WindowRef, DialogModel &dialog) override {
        dialog.OnInit();
        dialog.SetItemText(119, "0");
        Clock::time_point t = Clock::now();
        dialog.OnCommand(124);
        loadMs.push_back(Ms(Clock::now() - t));
        while (dialog.TimerRunning() && !dialog.Ended()) {
            t = Clock::now();
            dialog.OnTimer();
            if (dialog.TimerRunning()) loadMs.push_back(Ms(Clock::now() - t));
        }
        dialog.OnCommand(1);
        return dialog.Result();
    }
};

}  // namespace

int main(int argc, char **argv) {
    bool perPlane = false, usage = argc < 2;
    float low = 0, high = 0;
    for (int i = 2; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--planes") == 0) {
            perPlane = true;
        } else if (std::strcmp(argv[i], "--range") == 0 && i + 2 < argc) {
            low = std::strtof(argv[i + 1], nullptr);
            high = std::strtof(argv[i + 2], nullptr);
            i += 2;
        } else if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
            GzSetReadAhead(std::atoi(argv[++i]), int64_t(1) << 20);
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(
            stderr,
            "usage: movie_pass FILE [--planes] [--range LOW HIGH] [--workers N] (a FITS cube, "
            "plain or gzip)\n");
        return 2;
    }
    InitImageSlots();
    ImageRecord &record = imageRecords[0];
    DisplayRecord &display = displayRecords[0];
    display.rangeLow = low;
    display.rangeHigh = high;
    std::snprintf(record.fileName, sizeof record.fileName, "%s", argv[1]);
    if (FITS2DIB(&record, &display, nullptr, nullptr, 0) != kLoadDone || !record.loaded) return 1;

    Player player;
    InstallDialogRunner(&player);
    const Clock::time_point start = Clock::now();
    MovieCommand();
    const double totalMs = Ms(Clock::now() - start);
    InstallDialogRunner(nullptr);
    const int planes = display.planeCount;
    if (int(player.loadMs.size()) != planes || display.plane != planes - 1) {
        std::fprintf(stderr, "movie_pass: the movie stopped at plane %d of %d\n", display.plane + 1,
                     planes);
        return 1;
    }
    const size_t ten = std::min<size_t>(10, player.loadMs.size());
    const std::vector<double> first(player.loadMs.begin(), player.loadMs.begin() + ten);
    const std::vector<double> last(player.loadMs.end() - ten, player.loadMs.end());
    std::printf("planes %d ms %.1f planes_per_s %.1f first10_ms %.2f last10_ms %.2f\n", planes,
                totalMs, planes / (totalMs / 1000), Median(first), Median(last));
    std::fprintf(stderr, "gzip decoded %lld looked_ahead %lld read_ahead %lld\n",
                 static_cast<long long>(GzBytesDecoded()),
                 static_cast<long long>(GzBytesLookedAhead()),
                 static_cast<long long>(GzBytesReadAhead()));
    if (perPlane) {
        for (size_t i = 0; i < player.loadMs.size(); ++i)
            std::printf("%zu %.2f\n", i + 1, player.loadMs[i]);
    }
    FreeImageSlots(KillImage);
    return 0;
}
