// tests/support/fits_fixture.h: FITS files and gzip streams written by the tests themselves,
// in temporary folders; the cards and images themselves come from support/fits_writer.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fits_writer.h"

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path()/name
    std::string File(const std::string &name) const;

private:
    std::string path_;
};

void WriteBytes(const std::string &path, const Bytes &data);
void WriteText(const std::string &path, const std::string &text);
Bytes ReadBytes(const std::string &path);
// The file's bytes as text; empty when it cannot be read.
std::string ReadText(const std::string &path);
// a followed by b.
Bytes Concat(Bytes a, const Bytes &b);
// The little-endian 32-bit value at b[at .. at + 3].
uint32_t Le32(const Bytes &b, size_t at);
