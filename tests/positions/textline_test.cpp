/*
 * Writes small text files and reads them back through ReadPositionLine to pin down how line ends,
 * empty lines and over-long lines come out, then checks which stretch of a string HasMinusSign
 * looks at.
 */
#include "positions/textline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fits_fixture.h"

namespace {

std::vector<std::string> Lines(const std::string &content) {
    TempDir dir;
    const std::string path = dir.File("lines.txt");
    WriteText(path, content);
    FILE *f = std::fopen(path.c_str(), "r");
    std::vector<std::string> lines;
    std::string line;
    while (ReadPositionLine(f, &line)) lines.push_back(line);
    // A false return alone does not say why reading stopped, so this rules out a read error.
    EXPECT_FALSE(std::ferror(f));
    std::fclose(f);
    return lines;
}

}  // namespace

TEST(PositionLines, LineEndsAndLengths) {
    const std::string l119(119, 'a'), l130 = std::string(119, 'b') + "0123456789\r";
    struct Case {
        const char *name;
        std::string content;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"last line without end", "one\ntwo", {"one", "two"}},
        {"DOS line ends", "one\r\ntwo\r\n", {"one", "two"}},
        {"empty line kept", "one\n\ntwo\n", {"one", "", "two"}},
        {"119 characters whole", l119 + "\r\n" + "next\n", {l119, "next"}},
        {"longer line cut, tail skipped", l130 + "\nnext\n", {std::string(119, 'b'), "next"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.content), c.lines);
    }
}

TEST(PositionLines, MinusSignWindow) {
    // The window starts at index 5, behind the minus at index 0, and may reach past the end of the
    // string.
    EXPECT_EQ(HasMinusSign("-1234", 5, 100), 0);
    EXPECT_EQ(HasMinusSign("12345-", 5, 100), 1);
    EXPECT_EQ(HasMinusSign("12345-", 0, 5), 0);
    EXPECT_EQ(HasMinusSign("", 0, 20), 0);
}
