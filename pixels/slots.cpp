/*
 * Hands out small numbers for open stdio streams and heap blocks, which are kept in two fixed
 * tables. Opening or allocating fills the lowest free entry, and closing or freeing clears it for
 * reuse. Calls that take a number check its range and in-use mark first, so a bad number gives a
 * neutral result instead of an index outside the table. The tables are plain globals without a
 * lock, so threads must not use them at the same time.
 */
#include "pixels/slots.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

struct FileEntry {
    int16_t inUse;
    // Null while inUse is still 1 after a failed close; the entry then holds only its name.
    FILE *stream;
    FString *name;
};

// Memory does not move here, so a block is plain heap with a lock counter.
struct MemEntry {
    int16_t inUse;
    unsigned char *data;
    int64_t size;
    int lockCount;
};

// Entry 0 stays empty, so slot numbers index directly. Static storage starts zeroed, which marks
// each entry free.
FileEntry files[kFileSlots + 1];
MemEntry blocks[kMemSlots + 1];

// Blocks this large (bitmaps, whole planes) ask for huge pages where the system gives them
// on request: the first touch of a 64 MiB bitmap then costs 32 faults instead of 16384, and
// giving it back as little.
constexpr int64_t kHugeBlockBytes = int64_t{4} << 20;
constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

void AskHugePages(unsigned char *data, int64_t size) {
#ifdef MADV_HUGEPAGE
    if (size < kHugeBlockBytes) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    // Rounds the start up and the end down, so the advice covers only whole huge pages inside the
    // block. A 4 MiB block at address 3 MiB gives from = 4 MiB and to = 6 MiB: one huge page.
    const uintptr_t from = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t to = (start + static_cast<uintptr_t>(size)) & ~(kHugePageBytes - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

FileEntry *OpenFile(int16_t slot) {
    if (slot < 1 || slot > kFileSlots || !files[slot].inUse || !files[slot].stream) return nullptr;
    return &files[slot];
}

MemEntry *Block(int16_t slot) {
    if (slot < 1 || slot > kMemSlots || !blocks[slot].inUse) return nullptr;
    return &blocks[slot];
}

// A stream on name for reading, only when it is a regular file: a FIFO without a writer,
// a device without an end or a directory is no image. Opened without blocking, so that a
// FIFO is seen as one at once, then read as any file.
FILE *OpenRegular(const char *path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checks the descriptor rather than the path, so the file tested is the one that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *stream = fdopen(fd, "rb");
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    if (!stream) close(fd);
    return stream;
}

int16_t Open(const FString *name, bool write) {
    if (!name) return 999;
    for (int16_t slot = 1; slot <= kFileSlots; ++slot) {
        if (files[slot].inUse) continue;
        FILE *stream = write ? std::fopen(FStringText(name), "wb") : OpenRegular(FStringText(name));
        // The entry is filled only after a successful open, so a failure uses up no slot.
        if (!stream) return 0;
        if (std::ferror(stream)) {
            std::fclose(stream);
            return 0;
        }
        files[slot] = {1, stream, FStringDup(name)};
        return slot;
    }
    return 0;
}

// Only an address within a block can fail: at offset 90 of a 100-byte block, size 10 passes and 11
// does not. An address in no block gives true, since the table knows nothing about it. Comparing
// with the bytes left avoids forming an address past the block.
bool Inside(const void *address, int64_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(address);
    for (const MemEntry &b : blocks) {
        if (!b.inUse || !b.data) continue;
        if (p >= b.data && p < b.data + b.size) return size <= (b.data + b.size) - p;
    }
    return true;
}

}  // namespace

int16_t FileOpenRead(const FString *name) { return Open(name, false); }

int16_t FileOpenWrite(const FString *name) { return Open(name, true); }

std::string NotRegularFileText(const FString *name) {
    struct stat st;
    if (!name || stat(FStringText(name), &st) != 0 || S_ISREG(st.st_mode)) return "";
    const char *form = S_ISDIR(st.st_mode) ? "%s is a directory" : "%s is not a regular file";
    return Format(form, FStringText(name));
}

int16_t FileClose(int16_t slot) {
    // Does not go through OpenFile, which rejects an entry without a stream: after a failed close,
    // a second call must get here to free the name and the slot.
    if (slot < 1 || slot > kFileSlots || !files[slot].inUse) return 0;
    FileEntry &f = files[slot];
    if (f.stream) {
        int rc = std::fclose(f.stream);
        f.stream = nullptr;  // the stream is gone even when its close failed
        if (rc != 0) return 0;
    }
    KillFString(f.name);
    f = {0, nullptr, nullptr};
    return 1;
}

int16_t FileSeek(int16_t slot, int64_t offset) {
    FileEntry *f = OpenFile(slot);
    if (!f || offset < 0) return 0;
    if (fseeko(f->stream, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    // Standing past the end of the file counts as success; a read there returns 0.
    return ftello(f->stream) == offset ? 1 : 0;
}

// Bytes still in the stream's write buffer are not counted.
int64_t FileLength(int16_t slot) {
    FileEntry *f = OpenFile(slot);
    struct stat st;
    if (!f || fstat(fileno(f->stream), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// The stream keeps ownership, so callers must not close the descriptor. Its offset can differ from
// the stream's position because of buffering.
int FileDescriptor(int16_t slot) {
    FileEntry *f = OpenFile(slot);
    return f ? fileno(f->stream) : -1;
}

int64_t FileRead(int16_t slot, void *buffer, int64_t count) {
    FileEntry *f = OpenFile(slot);
    if (!f || !buffer || count <= 0) return 0;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(count), f->stream);
    if (std::ferror(f->stream)) return 0;
    return static_cast<int64_t>(got);
}

int16_t FileWrite(int16_t slot, const void *buffer, int64_t count) {
    FileEntry *f = OpenFile(slot);
    if (!f || !buffer || count < 0) return 0;
    // Data may only reach the buffer here, so a full disk can first show as a failed FileClose.
    std::fwrite(buffer, 1, static_cast<size_t>(count), f->stream);
    return std::ferror(f->stream) ? 0 : 1;
}

int16_t FileSlotName(int16_t slot, FString *target) {
    if (slot < 1 || slot > kFileSlots || !files[slot].inUse || !target || !files[slot].name)
        return 0;
    FStringCopy(target, files[slot].name);
    return 1;
}

int16_t FileSameAs(const FString *a, const FString *b) {
    struct stat sa, sb;
    if (!a || !b || stat(FStringText(a), &sa) != 0 || stat(FStringText(b), &sb) != 0) return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

int16_t MemAlloc(int64_t size) {
    if (size < 0) return 0;
    for (int16_t slot = 1; slot <= kMemSlots; ++slot) {
        if (blocks[slot].inUse) continue;
        // Asks for at least one byte, so a block of size 0 still has an address; its recorded size
        // stays 0.
        unsigned char *data = static_cast<unsigned char *>(std::malloc(size > 0 ? size : 1));
        if (!data) return 0;
        AskHugePages(data, size);
        blocks[slot] = {1, data, size, 0};
        return slot;
    }
    ErrorBox("All memory allocation slots used ");
    return 0;
}

void MemFree(int16_t slot) {
    MemEntry *b = Block(slot);
    if (!b) return;
    std::free(b->data);
    *b = {0, nullptr, 0, 0};
}

void *MemLock(int16_t slot) {
    MemEntry *b = Block(slot);
    if (!b) return nullptr;
    // The count pins nothing: MemFree ignores it, and addresses handed out earlier are then
    // invalid.
    ++b->lockCount;
    return b->data;
}

void MemUnlock(int16_t slot) {
    MemEntry *b = Block(slot);
    if (b && b->lockCount > 0) --b->lockCount;
}

int64_t MemSize(int16_t slot) {
    MemEntry *b = Block(slot);
    return b ? b->size : 0;
}

int16_t MemReadable(const void *address, int64_t size) {
    return address && size >= 0 && Inside(address, size) ? 1 : 0;
}

int16_t MemWritable(void *address, int64_t size) { return MemReadable(address, size); }

int64_t MemPhysicalBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying, so the product does not overflow where long has 32 bits.
    return int64_t{pages} * pageSize;
}

// Includes slots whose close failed.
int FileSlotsInUse() {
    int n = 0;
    for (int16_t slot = 1; slot <= kFileSlots; ++slot) n += files[slot].inUse ? 1 : 0;
    return n;
}

int MemSlotsInUse() {
    int n = 0;
    for (int16_t slot = 1; slot <= kMemSlots; ++slot) n += blocks[slot].inUse ? 1 : 0;
    return n;
}

int MemLockCount(int16_t slot) {
    MemEntry *b = Block(slot);
    return b ? b->lockCount : 0;
}
