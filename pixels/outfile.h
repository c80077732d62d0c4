// pixels/outfile.h: a file written under a temporary name beside its target and put in the
// target's place only once it is whole, so that a failure leaves the old target as it was.
#pragma once
#include <cstdint>
#include <string>

struct OutputFile {
    std::string place;  // the file the output replaces: the target, or what its link names
    std::string temp;   // the name it is written under; empty once placed or dropped
};

// Results of OutputFileBegin and OutputFilePlace.
enum : int16_t {
    OUT_OK = 0,
    OUT_NOT_REGULAR = 1,  // the target exists and is no regular file: never replaced
    OUT_NO_TEMP = 2,      // no file can be made in the target's directory
    OUT_NOT_PLACED = 3    // the temporary file could not be synced or renamed into place
};

// Makes an empty temporary file in the directory of target (of the file a link as target
// names, when followLink; else a link is replaced by the file, never written through).
int16_t OutputFileBegin(const std::string &target, bool followLink, OutputFile *out);
// Gives the temporary file the permission bits of the file it replaces (0666 under the umask
// for a new one), syncs it and renames it over the target. On failure it is removed.
int16_t OutputFilePlace(OutputFile *out);
// Removes the temporary file, if there is one.
void OutputFileDrop(OutputFile *out);

// Writes all n bytes at offset of the open file fd, whatever else is written to it meanwhile
// (pwrite: threads may write their own stretches at once); false when it fails or n < 0.
bool OutputFileWriteAt(int fd, const void *bytes, int64_t n, int64_t offset);
// Starts writing n bytes at offset of fd back to the disk, without waiting, so that the sync
// before the rename has less left to do. Only a hint: nothing fails.
void OutputFileStartWriteback(int fd, int64_t offset, int64_t n);
// Sets space aside for a file of n bytes that is about to be written whole (its writes then
// find their blocks ready, which makes them much faster here). Only a hint: a file system
// that cannot do it, or a disk too full for it, leaves the writes to say so.
void OutputFileReserve(int fd, int64_t n);
