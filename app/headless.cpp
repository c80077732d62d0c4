#include "app/headless.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "pixels/fitscopy.h"
#include "platform/platform.h"

namespace {

const char kUsage[] =
    "Usage: nebulite [FILE]                      open the viewer, FILE in the first slot\n"
    "       nebulite --save-fits OUT FILE        copy FILE to OUT as plain FITS (as Save as)\n"
    "       nebulite --help                      this text\n";

int Usage(FILE *out, int status) {
    std::fputs(kUsage, out);
    return status;
}

int SaveFits(const std::vector<std::string> &args) {
    if (args.size() != 2) return Usage(stderr, 2);
    FString *target = MakeFString(args[0].c_str());
    FString *source = MakeFString(args[1].c_str());
    int16_t ok = DeepCopyFITSfile(source, target);
    KillFString(target);
    KillFString(source);
    return ok ? 0 : 1;
}

}  // namespace

int RunHeadless(int argc, char **argv) {
    if (argc < 2 || std::strncmp(argv[1], "--", 2) != 0) return -1;
    std::string form = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (form == "--help") return Usage(stdout, 0);
    if (form == "--save-fits") return SaveFits(args);
    std::fprintf(stderr, "nebulite: unknown option %s\n", form.c_str());
    return Usage(stderr, 2);
}
