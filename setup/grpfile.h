// setup/grpfile.h: Program Manager group files ("PMCC"): field offsets, words, checksum,
// and a writer of one-item groups (the distribution's template).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Byte offsets of the fields the installer reads or changes; every field is a 16-bit
// little-endian word. Header fields count from the start of the file, item fields from
// the start of the item.
enum : size_t {
    GRP_CHECKSUM = 4,        // negative sum of all other words: the words of the file sum to 0
    GRP_SIZE = 6,            // size of the group in bytes
    GRP_NAME = 22,           // offset of the group's name
    GRP_ITEM_COUNT = 32,     // number of item offsets that follow
    GRP_FIRST_ITEM = 34,     // offset of the first item
    ITEM_RESOURCE_SIZE = 6,  // bytes of the icon resource header
    ITEM_AND_SIZE = 8,       // bytes of the icon's AND mask
    ITEM_XOR_SIZE = 10,      // bytes of the icon's XOR image
    ITEM_HEADER = 12,        // offset of the icon resource header
    ITEM_AND = 14,           // offset of the AND mask
    ITEM_XOR = 16,           // offset of the XOR image
    ITEM_NAME = 18,          // offset of the item's name
    ITEM_COMMAND = 20,       // offset of the command line (zero-terminated)
    ITEM_ICON_PATH = 22,     // offset of the icon file path (zero-terminated)
    ITEM_BYTES = 24          // size of an item record
};

// The word at offset; the caller keeps offset + 2 inside the buffer.
uint16_t GroupWord(const uint8_t *file, size_t offset);
void SetGroupWord(uint8_t *file, size_t offset, uint16_t value);
// 16-bit sum of the size / 2 words starting at file; a last odd byte is not counted.
uint16_t GroupWordSum(const uint8_t *file, size_t size);

// Where the first item's parts lie in a group file, as CheckGroupItem finds them.
struct GroupItemLayout {
    size_t item = 0;           // offset of the item record
    size_t command = 0;        // offset of the command line
    size_t commandLength = 0;  // characters, without the zero byte
    size_t iconPath = 0;       // offset of the icon path: directly after the command's zero
    size_t iconPathLength = 0;
    size_t tail = 0;  // first byte after the icon path's zero
};

// Results of CheckGroupItem.
enum : int16_t { GROUP_OK = 0, GROUP_BAD_OFFSETS = 1, GROUP_UNTERMINATED = 2 };

// Checks that the size bytes at file hold a first item whose offsets all point inside
// them, whose command line and icon path are terminated inside them, whose icon path
// follows the command line directly, whose record and names (and the group's name) lie
// before those two strings and whose icon blocks lie wholly before or wholly behind
// them, so that replacing the strings cannot touch anything else. GROUP_OK fills *layout
// (when not null).
int16_t CheckGroupItem(const uint8_t *file, size_t size, GroupItemLayout *layout);

// The contents of a one-item group file.
struct GroupContents {
    std::string groupName = "Nebulite";
    std::string itemName = "Nebulite";
    std::string command = "nebulite";
    std::string iconPath = "nebulite";
    // The icon's header and masks go before the item's strings instead of after them.
    bool iconBeforeStrings = false;
};

// A group file with one item and a 32 x 32 icon of 16 colours, its size word and checksum
// set. Empty when the result would not fit the 16-bit offsets.
std::vector<uint8_t> MakeGroupFile(const GroupContents &contents);
