// setup/xfer.h: the copy utility's one job: put a copy of one file in place of another,
// so that the target is always either the old file or the whole new one.
#pragma once
#include <cstdint>
#include <string>

// Results of XferCopy.
enum : int16_t {
    XFER_OK = 0,
    XFER_NO_SOURCE = 1,     // the source cannot be opened or read
    XFER_NO_TEMP = 2,       // no temporary file can be made beside the target
    XFER_WRITE_FAILED = 3,  // writing or syncing the temporary file failed
    XFER_NO_RENAME = 4      // the temporary file could not take the target's place
};

// Copies source into a temporary file in the target's directory, syncs it, gives it the
// target's permission bits (the source's, under the umask, for a new target or one that is
// a link) and renames it over target. A symbolic link as target is replaced, never written
// through; a directory, a device or a FIFO is not replaced (XFER_NO_RENAME). On failure
// the temporary file is removed and the target is untouched. Shows nothing.
int16_t XferCopy(const std::string &source, const std::string &target);
