#include <gtest/gtest.h>

#include "support/fits_fixture.h"
#include "support/run_program.h"

TEST(Headless, HelpListsTheForms) {
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--save-fits OUT FILE"), std::string::npos);
    EXPECT_NE(RunProgram(NEBULITE_EXE, {"--no-such-form"}).status, 0);
}

TEST(Headless, SaveFitsCopiesAndReportsFailure) {
    TempDir dir;
    Bytes plain = MakeFits(16, {100, 50}, [](long long i) { return i; });
    WriteBytes(dir.File("in.fiz"), Gzip(plain));
    ProgramResult ok = RunProgram(NEBULITE_EXE, {"--save-fits", dir.File("out.fit"), dir.File("in.fiz")});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ReadBytes(dir.File("out.fit")), plain);

    ProgramResult bad = RunProgram(NEBULITE_EXE, {"--save-fits", dir.File("x.fit"), dir.File("none.fit")});
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.err, "Nebulite Error: DeepCopyFITSfile: Error opening input file\n");
}
