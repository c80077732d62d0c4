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
#include <memory>
#include <system_error>
#include <vector>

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

// True when target is the very file source, not a link to it: copying would truncate it.
bool SameFile(const std::string &source, const std::string &target) {
    struct stat sa, sb;
    return stat(source.c_str(), &sa) == 0 && lstat(target.c_str(), &sb) == 0 &&
           S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A file written under a temporary name in its target's directory, put in place by rename:
// a link as target is replaced, never written through, and a failure leaves the old file.
struct TempFile {
    std::string target, path;
    FILE *stream = nullptr;
    // Opens the temporary file; false when the target's directory takes none, or the target
    // is something no file may replace (a directory, a device, a FIFO).
    bool Open(const std::string &file) {
        target = file;
        struct stat st;
        if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return false;
        size_t slash = file.rfind('/');
        std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        std::string name = dir + "." + file.substr(slash + 1) + ".setup-XXXXXX";
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        int fd = mkstemp(buf.data());
        if (fd < 0) return false;
        path = buf.data();
        stream = fdopen(fd, "wb");
        if (!stream) close(fd);
        return stream != nullptr;
    }
    // Flushes, gives the file mode and renames it over the target; false when any of it
    // failed (the temporary file is then gone).
    bool Place(mode_t mode) {
        bool ok = std::fflush(stream) == 0 && fchmod(fileno(stream), mode) == 0 &&
                  fsync(fileno(stream)) == 0;
        ok = std::fclose(stream) == 0 && ok;
        stream = nullptr;
        ok = ok && rename(path.c_str(), target.c_str()) == 0;
        if (ok) path.clear();
        return ok;
    }
    ~TempFile() {
        if (stream) std::fclose(stream);
        if (!path.empty()) unlink(path.c_str());
    }
};

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The mode a copy gets: an existing regular target keeps its own; a new one (or one in the
// place of a link) the source's, under the umask.
mode_t CopyMode(const std::string &target, FILE *source) {
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return (fstat(fileno(source), &st) == 0 ? (st.st_mode & 0777) : 0644) & ~CurrentUmask();
}

// Copies in to out through a buffer of kCopyBuffer bytes in a memory slot.
int16_t CopyStream(FILE *in, FILE *out) {
    SlotBlock buffer(kCopyBuffer);
    if (!buffer.slot) return COPY_NO_MEMORY;
    if (!buffer.Lock()) return COPY_NO_LOCK;
    for (;;) {
        size_t got = std::fread(buffer.data, 1, kCopyBuffer, in);
        if (got > 0 && std::fwrite(buffer.data, 1, got, out) != got) return COPY_WRITE_FAILED;
        if (got < static_cast<size_t>(kCopyBuffer))
            return std::ferror(in) ? COPY_READ_FAILED : COPY_OK;
    }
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
    const mode_t mode = CopyMode(target, in);
    int16_t rc = COPY_OK;
    {
        TempFile out;
        if (!out.Open(target)) rc = COPY_NO_CREATE;
        else if ((rc = CopyStream(in, out.stream)) == COPY_OK && !out.Place(mode))
            rc = COPY_WRITE_FAILED;  // a full disk often shows only when the last bytes go out
    }
    std::fclose(in);
    return rc;
}

int16_t CopyIntoDirectory(const std::string &dir, const std::string &name,
                          const std::string &source) {
    // Each directory on the way below dir must be one, not a link to one elsewhere.
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        struct stat st;
        if (lstat((dir + "/" + name.substr(0, slash)).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return COPY_LINK_ON_THE_WAY;
    }
    return CopyOneFile(dir + "/" + name, source);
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

namespace {

constexpr const char *kGroupCaption = "CreateGroup ERROR";

// The template's bytes, read whole into a memory slot; null after the message of what failed.
std::unique_ptr<SlotBlock> ReadTemplate(const SetupState &state, const std::string &path,
                                        size_t *size) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) {
        ShowError(state, Format("Error opening  %s", path.c_str()), kGroupCaption);
        return nullptr;
    }
    uint8_t first[256];
    size_t got = std::fread(first, 1, sizeof first, in);
    if (got < sizeof first) {
        std::fclose(in);
        ShowError(state, Format("Error reading template for filesize %d %d", int(got), 256),
                  kGroupCaption);
        return nullptr;
    }
    *size = GroupWord(first, GRP_SIZE);
    std::rewind(in);
    auto block = std::make_unique<SlotBlock>(static_cast<int64_t>(*size));
    if (!block->slot) {
        ShowError(state, Format("Error allocating %ld words", long(*size)), kGroupCaption);
    } else if (block->Lock()) {  // a failed lock has no message
        got = std::fread(block->data, 1, *size, in);
        if (got == *size) {
            std::fclose(in);
            return block;
        }
        ShowError(state, Format("Error reading template file %d %d", int(got), int(*size)),
                  kGroupCaption);
    }
    std::fclose(in);
    return nullptr;
}

// The template's item, checked; false after the message of what is wrong with it.
bool TemplateItem(const SetupState &state, const std::string &path, const uint8_t *file,
                  size_t size, GroupItemLayout *l) {
    switch (CheckGroupItem(file, size, l)) {
    case GROUP_OK: return true;
    case GROUP_UNTERMINATED:
        ShowError(state, Format("Unterminated string in template file %s", path.c_str()),
                  kGroupCaption);
        return false;
    default:
        ShowError(state, Format("Bad offsets in template file %s", path.c_str()), kGroupCaption);
        return false;
    }
}

// The template's header and item offsets changed for strings that grow by commandGrowth
// and delta in all: the size, the icon path, and whatever lies behind the old strings.
void MoveOffsets(uint8_t *t, const GroupItemLayout &l, long newSize, long commandGrowth,
                 long delta) {
    SetGroupWord(t, GRP_SIZE, static_cast<uint16_t>(newSize));
    SetGroupWord(t, l.item + ITEM_ICON_PATH,
                 static_cast<uint16_t>(long(l.iconPath) + commandGrowth));
    for (size_t field : {ITEM_HEADER, ITEM_AND, ITEM_XOR}) {
        uint16_t offset = GroupWord(t, l.item + field);
        if (offset >= l.tail)
            SetGroupWord(t, l.item + field, static_cast<uint16_t>(long(offset) + delta));
    }
}

// The new group file into n: the template up to the command, the two new strings, the rest
// of the template; then the checksum that makes all its words sum to 0.
void BuildGroup(const uint8_t *t, size_t size, const GroupItemLayout &l, const std::string &command,
                const std::string &icon, uint8_t *n, size_t newSize) {
    std::memcpy(n, t, l.command);
    size_t at = l.command;
    std::memcpy(n + at, command.c_str(), command.size() + 1);
    at += command.size() + 1;
    std::memcpy(n + at, icon.c_str(), icon.size() + 1);
    at += icon.size() + 1;
    std::memcpy(n + at, t + l.tail, size - l.tail);
    const uint16_t sum = GroupWordSum(n, newSize);
    SetGroupWord(n, GRP_CHECKSUM, static_cast<uint16_t>(GroupWord(n, GRP_CHECKSUM) - sum));
}

// Writes the group file whole beside its place and renames it there; 0, or 1 after the
// message of what failed (the old file, if any, then stays).
int16_t WriteGroup(const SetupState &state, const uint8_t *n, size_t newSize) {
    const std::string path = state.windowsDir + "/" + kGroupFile;
    TempFile out;
    if (!out.Open(path)) {
        ShowError(state, Format("Error creating  %s", path.c_str()), kGroupCaption);
        return 1;
    }
    std::setvbuf(out.stream, nullptr, _IONBF, 0);  // so the count below is what reached the file
    size_t written = std::fwrite(n, 1, newSize, out.stream);
    if (written != newSize || !out.Place(0666 & ~CurrentUmask())) {
        ShowError(state, Format("Error writing group file file %d %d", int(written), int(newSize)),
                  kGroupCaption);
        return 1;
    }
    return 0;
}

}  // namespace

int16_t CreateGroup(const SetupState &state) {
    const std::string templatePath = state.sourceDir + "/" + kGroupTemplate;
    size_t size = 0;
    std::unique_ptr<SlotBlock> old = ReadTemplate(state, templatePath, &size);
    GroupItemLayout l;
    if (!old || !TemplateItem(state, templatePath, old->data, size, &l)) return 1;

    const std::string newCommand = state.targetDir + "/" + kViewerProgram;
    const std::string newIcon = state.targetDir + "/" + kViewerProgram;
    const long commandGrowth = long(newCommand.size()) - long(l.commandLength);
    const long delta = commandGrowth + (long(newIcon.size()) - long(l.iconPathLength));
    const long newSize = long(size) + delta;
    if (newSize > 0xFFFF) {
        ShowError(state, Format("Group file too large: %ld bytes", newSize), kGroupCaption);
        return 1;
    }
    MoveOffsets(old->data, l, newSize, commandGrowth, delta);

    SlotBlock fresh(newSize);
    if (!fresh.slot) {
        ShowError(state, Format("Error allocating %ld words", newSize), kGroupCaption);
        return 1;
    }
    if (!fresh.Lock()) return 1;
    BuildGroup(old->data, size, l, newCommand, newIcon, fresh.data, static_cast<size_t>(newSize));
    return WriteGroup(state, fresh.data, static_cast<size_t>(newSize));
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
        std::string digits = line.substr(5, std::min<size_t>(end == std::string::npos ? 3 : end - 5,
                                                             3));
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
    bool made = std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) return "";
    // A Program Manager directory of our own making starts with no groups, so that the
    // installation can register its own.
    if (made) {
        if (FILE *ini = std::fopen((dir + "/progman.ini").c_str(), "wx")) {
            std::fputs("[Groups]\n", ini);
            std::fclose(ini);
        }
    }
    return dir;
}

std::string SourceDirOf(const std::string &programPath) {
    size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return programPath.substr(0, slash);
}
