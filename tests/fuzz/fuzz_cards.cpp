// Fuzzes the header card parser: the input, cut into 80-character cards, is fed to
// eat_card until it stops, then every keyword of the table is looked up.
#include <cstring>
#include <vector>

#include "fits/fitshead.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    FITShead *header = MakeFITShead();
    InfoList *list = MakeInfoList();
    FString *card = MakeBlankFString(80);
    for (size_t at = 0; at < size; at += 80) {
        size_t n = size - at < 80 ? size - at : 80;
        std::memset(card->data, ' ', 80);
        std::memcpy(card->data, data + at, n);
        if (eat_card(header, card, list) != 0) break;
    }
    // Every table entry, looked up as the loader does.
    double values[64];
    std::vector<FString *> strings;
    for (int i = 0; i < 64; ++i) strings.push_back(MakeBlankFString(8));
    for (int32_t i = 0; i < header->count; ++i) {
        int32_t type = 0, ndims = 0, dims[10] = {0};
        void *out = header->type[i] == KT_STRING ? static_cast<void *>(strings.data()) : values;
        InfoListGet(list, header->name[i], &type, &ndims, dims, out);
    }
    for (FString *s : strings) KillFString(s);
    KillFString(card);
    KillInfoList(list);
    KillFITShead(header);
    return 0;
}
