#include "setup/installer.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "pixels/slots.h"
#include "setup/grpfile.h"

namespace {

constexpr int64_t kCopyBuffer = 8192;

// A memory slot held for one operation, locked from Lock() until it goes out of scope.
struct SlotBlock {
    int16_t slot = 0;
    uint8_t *data = nullptr;
    explicit SlotBlock(int64_t size) : slot(MemAlloc(size)) {}
    bool Lock() {
        data = static_cast<uint8_t *>(MemLock(slot));
        return data != nullptr;
    }
    ~SlotBlock() {
        if (data) MemUnlock(slot);
        MemFree(slot);
    }
};

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Reads one whole line with its line end; false at the end of the file.
bool ReadLine(FILE *f, std::string *line) {
    line->clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        line->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line->empty();
}

bool StartsWith(const std::string &s, const char *prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void ShowError(const SetupState &state, const std::string &text, const char *caption) {
    MessageBox(state.mainWindow, text.c_str(), caption, MB_OK);
}

std::string DropTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeDir() {
    const char *home = std::getenv("HOME");
    if (home && *home) return home;
    if (const struct passwd *pw = getpwuid(getuid()))
        if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "";
}

}  // namespace

int16_t CopyOneFile(const std::string &target, const std::string &source) {
    FILE *in = std::fopen(source.c_str(), "rb");
    if (!in) return COPY_NO_SOURCE;
    if (SameFile(source, target)) {  // truncating the target would empty the source
        std::fclose(in);
        return COPY_OK;
    }
    struct stat st;
    mode_t mode = fstat(fileno(in), &st) == 0 ? (st.st_mode & 0777) : 0644;
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) {
        std::fclose(in);
        return COPY_NO_CREATE;
    }
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        std::fclose(in);
        return COPY_NO_OPEN;
    }
    int16_t rc = COPY_OK;
    {
        SlotBlock buffer(kCopyBuffer);
        if (!buffer.slot) {
            rc = COPY_NO_MEMORY;
        } else if (!buffer.Lock()) {
            rc = COPY_NO_LOCK;
        } else {
            for (;;) {
                size_t got = std::fread(buffer.data, 1, kCopyBuffer, in);
                if (got > 0 && std::fwrite(buffer.data, 1, got, out) != got) {
                    rc = COPY_WRITE_FAILED;
                    break;
                }
                if (got < static_cast<size_t>(kCopyBuffer)) {
                    if (std::ferror(in)) rc = COPY_READ_FAILED;
                    break;
                }
            }
        }
    }
    // A full disk often shows only when the last buffered bytes go out.
    if (std::fflush(out) != 0 && rc == COPY_OK) rc = COPY_WRITE_FAILED;
    if (std::fclose(out) != 0 && rc == COPY_OK) rc = COPY_WRITE_FAILED;
    std::fclose(in);
    return rc;
}

void StripLineEnd(std::string *line) {
    if (!line->empty() && line->back() == '\n') line->pop_back();
    if (!line->empty() && line->back() == '\r') line->pop_back();
}

int16_t ParseCopyListLine(const std::string &line, CopyListLine *out) {
    if (line.empty()) return LIST_BLANK;
    CopyListLine l;
    l.mustCopy = line[0] == '+';
    l.name = line.substr(1);
    if (l.name.empty() || l.name[0] == '/') return LIST_BAD_NAME;
    bool namesSomething = false;
    size_t start = 0;
    while (start <= l.name.size()) {
        size_t end = l.name.find('/', start);
        if (end == std::string::npos) end = l.name.size();
        std::string part = l.name.substr(start, end - start);
        if (part == "..") return LIST_BAD_NAME;
        if (!part.empty() && part != ".") namesSomething = true;
        start = end + 1;
    }
    if (!namesSomething) return LIST_BAD_NAME;
    if (out) *out = l;
    return LIST_FILE;
}

int16_t CreateGroup(const SetupState &state) {
    const char *caption = "CreateGroup ERROR";
    const std::string templatePath = state.sourceDir + "/" + kGroupTemplate;
    FILE *in = std::fopen(templatePath.c_str(), "rb");
    if (!in) {
        ShowError(state, Format("Error opening  %s", templatePath.c_str()), caption);
        return 1;
    }
    uint8_t first[256];
    size_t got = std::fread(first, 1, sizeof first, in);
    if (got < sizeof first) {
        std::fclose(in);
        ShowError(state, Format("Error reading template for filesize %d %d", int(got), 256),
                  caption);
        return 1;
    }
    const size_t size = GroupWord(first, GRP_SIZE);
    std::rewind(in);
    SlotBlock old(static_cast<int64_t>(size));
    if (!old.slot) {
        std::fclose(in);
        ShowError(state, Format("Error allocating %ld words", long(size)), caption);
        return 1;
    }
    if (!old.Lock()) {
        std::fclose(in);
        return 1;
    }
    got = std::fread(old.data, 1, size, in);
    std::fclose(in);
    if (got < size) {
        ShowError(state, Format("Error reading template file %d %d", int(got), int(size)), caption);
        return 1;
    }

    GroupItemLayout l;
    switch (CheckGroupItem(old.data, size, &l)) {
    case GROUP_OK: break;
    case GROUP_UNTERMINATED:
        ShowError(state, Format("Unterminated string in template file %s", templatePath.c_str()),
                  caption);
        return 1;
    default:
        ShowError(state, Format("Bad offsets in template file %s", templatePath.c_str()), caption);
        return 1;
    }

    const std::string newCommand = state.targetDir + "/" + kViewerProgram;
    const std::string newIcon = state.targetDir + "/" + kViewerProgram;
    const long commandGrowth = long(newCommand.size()) - long(l.commandLength);
    const long delta = commandGrowth + (long(newIcon.size()) - long(l.iconPathLength));
    const long newSize = long(size) + delta;
    if (newSize > 0xFFFF) {
        ShowError(state, Format("Group file too large: %ld bytes", newSize), caption);
        return 1;
    }

    uint8_t *t = old.data;
    const size_t item = l.item;
    SetGroupWord(t, GRP_SIZE, static_cast<uint16_t>(newSize));
    SetGroupWord(t, item + ITEM_ICON_PATH, static_cast<uint16_t>(long(l.iconPath) + commandGrowth));
    // Whatever lies behind the old strings moves with them.
    for (size_t field : {ITEM_HEADER, ITEM_AND, ITEM_XOR}) {
        uint16_t offset = GroupWord(t, item + field);
        if (offset >= l.tail)
            SetGroupWord(t, item + field, static_cast<uint16_t>(long(offset) + delta));
    }

    SlotBlock fresh(newSize);
    if (!fresh.slot) {
        ShowError(state, Format("Error allocating %ld words", newSize), caption);
        return 1;
    }
    if (!fresh.Lock()) return 1;
    uint8_t *n = fresh.data;
    std::memcpy(n, t, l.command);
    size_t at = l.command;
    std::memcpy(n + at, newCommand.c_str(), newCommand.size() + 1);
    at += newCommand.size() + 1;
    std::memcpy(n + at, newIcon.c_str(), newIcon.size() + 1);
    at += newIcon.size() + 1;
    std::memcpy(n + at, t + l.tail, size - l.tail);
    const uint16_t sum = GroupWordSum(n, static_cast<size_t>(newSize));
    SetGroupWord(n, GRP_CHECKSUM, static_cast<uint16_t>(GroupWord(n, GRP_CHECKSUM) - sum));

    const std::string groupPath = state.windowsDir + "/" + kGroupFile;
    int fd = open(groupPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        ShowError(state, Format("Error creating  %s", groupPath.c_str()), caption);
        return 1;
    }
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        ShowError(state, Format("Error opening  %s", groupPath.c_str()), caption);
        return 1;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);  // so the count below is what reached the file
    size_t written = std::fwrite(n, 1, static_cast<size_t>(newSize), out);
    bool closed = std::fclose(out) == 0;
    if (written != static_cast<size_t>(newSize) || !closed) {
        ShowError(state, Format("Error writing group file file %d %d", int(written), int(newSize)),
                  caption);
        return 1;
    }
    return 0;
}

int16_t UpdateProgman(const SetupState &state) {
    const char *caption = "UpdateProgman ERROR";
    const std::string ini = state.windowsDir + "/progman.ini";
    const std::string group = state.windowsDir + "/" + kGroupFile;
    const std::string bak = state.windowsDir + "/progman.bak";
    const std::string tmp = state.windowsDir + "/progman.tmp";
    FILE *f = std::fopen(ini.c_str(), "r");
    if (!f) {
        ShowError(state, Format("Error opening  %s", ini.c_str()), caption);
        return 1;
    }
    int highest = 0;
    bool registered = false;
    bool endsWithLineEnd = true;
    std::string line;
    while (ReadLine(f, &line)) {
        endsWithLineEnd = line.back() == '\n';
        if (!StartsWith(line, "Group")) continue;
        if (!registered && line.find(group) != std::string::npos) registered = true;
        size_t end = line.find('=', 5);
        std::string digits =
            line.substr(5, std::min<size_t>(end == std::string::npos ? 3 : end - 5, 3));
        int number = std::atoi(digits.c_str());
        if (number > highest) highest = number;
    }
    std::fclose(f);

    if (int16_t rc = CopyOneFile(bak, ini)) return rc;
    if (int16_t rc = CopyOneFile(tmp, ini)) return rc;
    if (registered) return 0;

    FILE *out = std::fopen(tmp.c_str(), "a");
    if (!out) {
        ShowError(state, Format("Error opening  %s", tmp.c_str()), caption);
        return 1;
    }
    // A last line without its line end would run into the new one.
    bool ok = endsWithLineEnd || std::fputc('\n', out) != EOF;
    ok = std::fprintf(out, "Group%d=%s\n", highest + 1, group.c_str()) > 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        ShowError(state, Format("Error writing %s", tmp.c_str()), caption);
        return 1;
    }
    return 0;
}

int16_t SetupBoxOk(const std::string &text, std::string *targetDir) {
    if (text.empty()) {
        MessageBeep(BEEP_ASTERISK);
        return 1;
    }
    if (targetDir) *targetDir = text;
    return 0;
}

std::string DefaultTargetDir() {
    std::string home = HomeDir();
    return home.empty() ? "/opt/nebulite" : DropTrailingSlashes(home) + "/nebulite";
}

std::string WindowsDirectory(const std::string &option) {
    if (!option.empty()) return DropTrailingSlashes(option);
    const char *env = std::getenv("NEBULITE_WINDOWS_DIR");
    if (env && *env) return DropTrailingSlashes(env);
    std::string data;
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        std::string home = HomeDir();
        if (home.empty()) return "";
        data = DropTrailingSlashes(home) + "/.local/share";
    }
    std::string dir = DropTrailingSlashes(data) + "/nebulite/windows";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) return "";
    return dir;
}

std::string SourceDirOf(const std::string &programPath) {
    size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return programPath.substr(0, slash);
}
