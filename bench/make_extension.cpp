// make_extension IN OUT: writes OUT as IN's primary image moved into an IMAGE extension
// behind an empty primary HDU: the same cards (XTENSION in place of SIMPLE, PCOUNT and
// GCOUNT after the axes) and the same data bytes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Card(const std::string &text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_extension IN OUT\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    std::vector<std::string> cards;
    char record[2880];
    bool ended = false;
    while (!ended && std::fread(record, 1, 2880, in) == 2880)
        for (int c = 0; c < 36 && !ended; ++c) {
            std::string card(record + 80 * c, 80);
            ended = card.compare(0, 8, "END     ") == 0;
            if (!ended) cards.push_back(card);
        }
    if (!ended || cards.empty()) return 1;
    std::vector<std::string> ext = {Card("XTENSION= 'IMAGE   '")};
    size_t k = 1;
    // BITPIX and the axes come first, as the standard orders them.
    while (k < cards.size() &&
           (cards[k].compare(0, 5, "NAXIS") == 0 || cards[k].compare(0, 6, "BITPIX") == 0))
        ext.push_back(cards[k++]);
    ext.push_back(Card("PCOUNT  =                    0"));
    ext.push_back(Card("GCOUNT  =                    1"));
    for (; k < cards.size(); ++k) ext.push_back(cards[k]);
    ext.push_back(Card("END"));
    std::string header;
    for (const char *c :
         {"SIMPLE  =                    T", "BITPIX  =                    8",
          "NAXIS   =                    0", "EXTEND  =                    T", "END"})
        header += Card(c);
    header.resize(2880, ' ');
    std::string second;
    for (const std::string &c : ext) second += c;
    second.resize((second.size() + 2879) / 2880 * 2880, ' ');
    FILE *out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
              std::fwrite(second.data(), 1, second.size(), out) == second.size();
    std::vector<char> buffer(1 << 20);
    size_t n;
    while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    std::fclose(in);
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
