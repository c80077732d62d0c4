#include "setup/grpfile.h"

#include <cmath>
#include <cstring>

uint16_t GroupWord(const uint8_t *file, size_t offset) {
    return static_cast<uint16_t>(file[offset] | (file[offset + 1] << 8));
}

void SetGroupWord(uint8_t *file, size_t offset, uint16_t value) {
    file[offset] = static_cast<uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GroupWordSum(const uint8_t *file, size_t size) {
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum = static_cast<uint16_t>(sum + GroupWord(file, i));
    return sum;
}

int16_t CheckGroupItem(const uint8_t *file, size_t size, GroupItemLayout *layout) {
    if (!file || size < GRP_FIRST_ITEM + 2) return GROUP_BAD_OFFSETS;
    GroupItemLayout l;
    l.item = GroupWord(file, GRP_FIRST_ITEM);
    if (l.item + ITEM_BYTES > size) return GROUP_BAD_OFFSETS;
    l.command = GroupWord(file, l.item + ITEM_COMMAND);
    l.iconPath = GroupWord(file, l.item + ITEM_ICON_PATH);
    if (l.command >= size || l.iconPath >= size) return GROUP_BAD_OFFSETS;
    const void *commandEnd = std::memchr(file + l.command, 0, size - l.command);
    const void *iconEnd = std::memchr(file + l.iconPath, 0, size - l.iconPath);
    if (!commandEnd || !iconEnd) return GROUP_UNTERMINATED;
    l.commandLength = static_cast<const uint8_t *>(commandEnd) - (file + l.command);
    l.iconPathLength = static_cast<const uint8_t *>(iconEnd) - (file + l.iconPath);
    // The rewrite replaces one contiguous run of bytes: the command, then the icon path.
    if (l.iconPath != l.command + l.commandLength + 1) return GROUP_BAD_OFFSETS;
    l.tail = l.iconPath + l.iconPathLength + 1;

    // Offsets that are never moved must point before the strings; the icon blocks are
    // moved when they lie behind them, so they may lie on either side, but not inside.
    auto before = [&](size_t offset, size_t length) { return offset + length <= l.command; };
    auto beside = [&](size_t offset, size_t length) {
        if (offset + length > size) return false;
        return (offset < l.command && before(offset, length)) || offset >= l.tail;
    };
    if (!before(0, GRP_FIRST_ITEM + 2) || !before(l.item, ITEM_BYTES)) return GROUP_BAD_OFFSETS;
    if (!before(GroupWord(file, GRP_NAME), 1)) return GROUP_BAD_OFFSETS;
    if (!before(GroupWord(file, l.item + ITEM_NAME), 1)) return GROUP_BAD_OFFSETS;
    const size_t blocks[][2] = {{ITEM_HEADER, ITEM_RESOURCE_SIZE},
                                {ITEM_AND, ITEM_AND_SIZE},
                                {ITEM_XOR, ITEM_XOR_SIZE}};
    for (const auto &b : blocks) {
        if (!beside(GroupWord(file, l.item + b[0]), GroupWord(file, l.item + b[1])))
            return GROUP_BAD_OFFSETS;
    }
    if (layout) *layout = l;
    return GROUP_OK;
}

namespace {

constexpr int kIconSide = 32;
constexpr int kIconBits = 4;                             // 16 colours, one plane
constexpr int kAndRowBytes = kIconSide / 8;              // 4: already word-aligned
constexpr int kXorRowBytes = kIconSide * kIconBits / 8;  // 16
constexpr int kIconHeaderBytes = 12;
constexpr int kAndBytes = kAndRowBytes * kIconSide;
constexpr int kXorBytes = kXorRowBytes * kIconSide;

// Colour numbers of the 16-colour system palette.
enum : uint8_t { NAVY = 4, PURPLE = 5, SILVER = 7, FUCHSIA = 13, WHITE = 15 };

// A round patch of night sky with a nebula and a bright star in its middle. The picture
// is symmetric, so it reads the same whether rows run from the top or from the bottom.
void DrawIcon(uint8_t *andMask, uint8_t *xorImage) {
    std::memset(andMask, 0, kAndBytes);
    std::memset(xorImage, 0, kXorBytes);
    const double c = (kIconSide - 1) / 2.0;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            double dx = x - c, dy = y - c;
            double r = std::sqrt(dx * dx + dy * dy);
            double nebula = std::sqrt(dx * dx / 1.6 + dy * dy * 1.6);
            uint8_t colour;
            if (r > 15.6) {
                andMask[y * kAndRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                continue;  // transparent: AND 1, XOR 0
            }
            if (r < 2.2 || (std::fabs(dx) < 0.6 && r < 7) || (std::fabs(dy) < 0.6 && r < 7))
                colour = WHITE;
            else if (nebula < 6) colour = FUCHSIA;
            else if (nebula < 11) colour = PURPLE;
            else if (r > 14.6)
                colour = SILVER;  // a rim, so the disc stands out on dark backgrounds
            else colour = NAVY;
            uint8_t &cell = xorImage[y * kXorRowBytes + x / 2];
            cell |= x % 2 == 0 ? static_cast<uint8_t>(colour << 4) : colour;
        }
    }
}

void Put(std::vector<uint8_t> &out, size_t offset, uint16_t value) {
    SetGroupWord(out.data(), offset, value);
}

size_t Append(std::vector<uint8_t> &out, const std::string &text) {
    size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return at;
}

}  // namespace

std::vector<uint8_t> MakeGroupFile(const GroupContents &contents) {
    const size_t headerBytes = GRP_FIRST_ITEM + 2;  // one item offset
    std::vector<uint8_t> out(headerBytes, 0);
    std::memcpy(out.data(), "PMCC", 4);
    Put(out, 8, 1);  // nCmdShow: shown normally
    // rcNormal (left, top, right, bottom) and ptMin, in Program Manager's client area.
    const uint16_t placement[] = {40, 40, 360, 200, 0, 0};
    for (size_t i = 0; i < 6; ++i) Put(out, 10 + 2 * i, placement[i]);
    Put(out, 24, 96);  // logical pixels per inch, x and y
    Put(out, 26, 96);
    out[28] = kIconBits;
    out[29] = 1;      // planes
    Put(out, 30, 0);  // reserved
    Put(out, GRP_ITEM_COUNT, 1);
    Put(out, GRP_NAME, static_cast<uint16_t>(Append(out, contents.groupName)));

    uint8_t andMask[kAndBytes], xorImage[kXorBytes];
    DrawIcon(andMask, xorImage);
    size_t header = 0, andAt = 0, xorAt = 0;
    auto appendIcon = [&] {
        header = out.size();
        const uint16_t fields[] = {0, 0, kIconSide, kIconSide, kXorRowBytes};
        for (uint16_t f : fields) {
            out.push_back(static_cast<uint8_t>(f & 0xFF));
            out.push_back(static_cast<uint8_t>(f >> 8));
        }
        out.push_back(1);  // planes
        out.push_back(kIconBits);
        andAt = out.size();
        out.insert(out.end(), andMask, andMask + kAndBytes);
        xorAt = out.size();
        out.insert(out.end(), xorImage, xorImage + kXorBytes);
    };
    if (contents.iconBeforeStrings) appendIcon();

    size_t item = out.size();
    out.resize(out.size() + ITEM_BYTES, 0);
    size_t name = Append(out, contents.itemName);
    size_t command = Append(out, contents.command);
    size_t iconPath = Append(out, contents.iconPath);
    if (!contents.iconBeforeStrings) appendIcon();
    if (out.size() > 0xFFFF) return {};

    Put(out, GRP_FIRST_ITEM, static_cast<uint16_t>(item));
    const uint16_t itemFields[] = {16,
                                   16,  // position of the icon in the group window
                                   0,   // icon number in its file
                                   kIconHeaderBytes,
                                   kAndBytes,
                                   kXorBytes,
                                   static_cast<uint16_t>(header),
                                   static_cast<uint16_t>(andAt),
                                   static_cast<uint16_t>(xorAt),
                                   static_cast<uint16_t>(name),
                                   static_cast<uint16_t>(command),
                                   static_cast<uint16_t>(iconPath)};
    for (size_t i = 0; i < 12; ++i) Put(out, item + 2 * i, itemFields[i]);
    Put(out, GRP_SIZE, static_cast<uint16_t>(out.size()));
    Put(out, GRP_CHECKSUM, 0);
    Put(out, GRP_CHECKSUM, static_cast<uint16_t>(-GroupWordSum(out.data(), out.size())));
    return out;
}
