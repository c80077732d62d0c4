// pixels/slots.h: open files and memory blocks named by small slot numbers.
// Files use slots 1..9, memory blocks 1..19; 0 means none or failure, and every
// operation treats a number outside its range as none.
#pragma once
#include <cstdint>
#include <string>

#include "fits/fstring.h"

constexpr int16_t kFileSlots = 9;
constexpr int16_t kMemSlots = 19;

// Opens name for binary reading in the lowest free slot and keeps a copy of the name.
// Returns the slot; 999 when name is null; 0 when no slot is free, the open fails or name
// is no regular file (a directory, a FIFO, a device: never waited on).
int16_t FileOpenRead(const FString *name);
// Why FileOpenRead refuses a name that exists: "%s is a directory" or "%s is not a
// regular file" with the name; empty for a regular file, a missing one or null.
std::string NotRegularFileText(const FString *name);
// The same for binary writing (created, or truncated when it exists).
int16_t FileOpenWrite(const FString *name);
// 1 when closed and the slot freed; 0 for a slot that is not open or a failed close
// (the slot then stays in use).
int16_t FileClose(int16_t slot);
// 1 when the file now stands at byte offset from its start, else 0.
int16_t FileSeek(int16_t slot, int64_t offset);
// The file's length in bytes, or -1 for a bad slot or when it cannot be told.
int64_t FileLength(int16_t slot);
// The slot's file descriptor, or -1.
int FileDescriptor(int16_t slot);
// Reads count bytes: count when all arrived; at the end of the file the bytes actually
// transferred; 0 on a stream error, nothing read, a bad slot or a null buffer.
int64_t FileRead(int16_t slot, void *buffer, int64_t count);
// 1 when count bytes were written without a stream error, else 0.
int16_t FileWrite(int16_t slot, const void *buffer, int64_t count);
// 1 after copying the slot's name into target; 0 for a bad or free slot or null target.
int16_t FileSlotName(int16_t slot, FString *target);

// 1 when both names exist and name the same file (the same path, a link, another
// spelling of the path), else 0.
int16_t FileSameAs(const FString *a, const FString *b);

// A block of size bytes in the lowest free slot. 0 when all 19 slots are taken (with
// "All memory allocation slots used ") or the allocation fails (no message, slot free).
int16_t MemAlloc(int64_t size);
// Drops every lock still held, frees the block and empties the slot; bad slots: nothing.
void MemFree(int16_t slot);
// The block's address, adding one lock; null for a bad or empty slot.
void *MemLock(int16_t slot);
// Undoes one lock; bad or empty slots and unlocked blocks: nothing.
void MemUnlock(int16_t slot);
// The block's size in bytes; 0 for a bad or empty slot.
int64_t MemSize(int16_t slot);
// 1 when the size bytes at address may be read (written): the address is not null and,
// when it lies inside a slot's block, the range ends inside that block.
int16_t MemReadable(const void *address, int64_t size);
int16_t MemWritable(void *address, int64_t size);

// Bytes of the machine's physical memory; 0 when the system does not tell. A block larger
// than this could never be filled, whatever the allocator promises.
int64_t MemPhysicalBytes();

// Bookkeeping for tests: how many slots are taken, and a block's lock count.
int FileSlotsInUse();
int MemSlotsInUse();
int MemLockCount(int16_t slot);
