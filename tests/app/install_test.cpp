// `cmake --install` of this build into a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/fits_fixture.h"
#include "support/run_program.h"
#include "ui/choosers.h"

namespace {

// A file that cannot be opened yields an empty string, so a file that was not installed shows up
// as failed expectations on its text.
std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at the first '=', so a value may contain more of them. Comments and group headers are
// skipped and the groups are not kept apart: a key that occurs twice keeps its last value.
std::map<std::string, std::string> DesktopEntry(const std::string &text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

}  // namespace

TEST(Install, PutsTheViewerItsDesktopEntryAndTheFitsTypeInPlace) {
    TempDir dir;
    // Installing does not build, so the build folder must already hold the finished targets. The
    // prefix sends the result into the temporary folder, not the system.
    const ProgramResult install = RunProgram(CMAKE_EXE, {"--install", NEBULITE_BUILD_DIR,
                                                         "--prefix", dir.path()});
    ASSERT_EQ(install.status, 0) << install.err;

    const ProgramResult help = RunProgram(dir.File("bin/nebulite"), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: nebulite"), std::string::npos);

    std::map<std::string, std::string> entry = DesktopEntry(
        Slurp(dir.File("share/applications/nebulite.desktop")));
    // operator[] gives an empty string for a missing key, so an absent entry fails its comparison
    // instead of throwing.
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Exec"], "nebulite %f");
    EXPECT_EQ(entry["MimeType"], "image/fits;application/fits;");
    EXPECT_EQ(entry["Icon"], "nebulite");
    struct stat icon;
    EXPECT_EQ(stat(dir.File("share/icons/hicolor/scalable/apps/nebulite.svg").c_str(), &icon), 0);

    // Every name the open chooser offers first is a FITS file to the desktop as well.
    const std::string mime = Slurp(dir.File("share/mime/packages/nebulite-fits.xml"));
    EXPECT_NE(mime.find("<mime-type type=\"image/fits\">"), std::string::npos);
    EXPECT_NE(mime.find("<alias type=\"application/fits\"/>"), std::string::npos);
    // Takes the text between the first parentheses. For "X (*.a *.b)" they are at 2 and 10, so 10
    // - 2 - 1 = 7 characters remain, "*.a *.b", which the loop splits at the blank.
    const std::string filter = kFitsFilesFilter;
    std::istringstream patterns(
        filter.substr(filter.find('(') + 1, filter.find(')') - filter.find('(') - 1));
    std::string pattern;
    int globs = 0;
    while (patterns >> pattern) {
        EXPECT_NE(mime.find("<glob pattern=\"" + pattern + "\"/>"), std::string::npos) << pattern;
        ++globs;
    }
    // Without the count, a filter with no patterns would pass the loop unchecked. A new pattern
    // needs a glob in the XML and a new number here.
    EXPECT_EQ(globs, 7);
}
