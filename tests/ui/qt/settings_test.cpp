// What the viewer keeps across runs: the choosers' directories and the recent files.
#include <QSettings>

#include "support/fits_fixture.h"
#include "ui/choosers.h"
#include "ui/commandids.h"
#include "ui/qt/settings.h"
#include "ui/recentfiles.h"
#include "viewer_fixture.h"

TEST_F(QtViewer, OpenedFilesAndTheChoosersDirectoryAreKeptAcrossRuns) {
    // The test process's own settings (tests/qt/main.cpp), not the user's.
    QSettings stored("Nebulite", "Nebulite");
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_NE(home.indexOf("nebulite-test-"), -1) << home.toStdString();
    ASSERT_TRUE(stored.fileName().startsWith(home + "/")) << stored.fileName().toStdString();
    stored.clear();
    recentFiles.clear();
    TempDir dir;
    const std::string a = dir.File("a.fits"), b = dir.File("b.fit");
    for (const std::string &path : {a, b})
        WriteBytes(path, MakeFits(16, {40, 30}, [](long long i) { return i % 77; }));
    Start();
    for (const std::string &path : {a, b, a}) {
        platform.chooserAnswers.push_back(path);
        window->menuAction(kCmdOpen)->trigger();
        Settle(0);
    }
    EXPECT_EQ(recentFiles, (std::vector<std::string>{a, b}));
    // The open chooser starts where the last file was chosen, today's FITS names first.
    ASSERT_EQ(platform.chooserRequests.size(), 3u);
    EXPECT_EQ(platform.chooserRequests[2].directory, dir.path());
    EXPECT_EQ(platform.chooserRequests[0].filters.at(0).description, kFitsFilesFilter);

    // The next run finds them.
    recentFiles.clear();
    openDirectory[0] = '\0';
    LoadViewerSettings();
    EXPECT_EQ(recentFiles, (std::vector<std::string>{a, b}));
    EXPECT_EQ(std::string(openDirectory), dir.path());
    stored.clear();
}
