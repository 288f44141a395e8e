#include "core/install_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::install {
namespace {

TEST(CompanyConfigFolder, IsTheConfigurationFolderForTheInstalledProgramOnlyElseTheProgramsOwnFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build has no installed layout: its last .env is always beside the program";
#endif
    struct Case {
        std::string programFile, folder;
    };
    for (const auto& c : std::vector<Case>{
             {"/usr/lib/qv-desktop/qv-desktop", "/etc/qv-desktop"},
             {"/home/dev/quorvane/build/release/src/qv-desktop", "/home/dev/quorvane/build/release/src"},
             {"/usr/lib/qv-desktop-old/qv-desktop", "/usr/lib/qv-desktop-old"},
             {"/usr/lib/qv-desktop/copy/qv-desktop", "/usr/lib/qv-desktop/copy"},
             {"bin/qv-desktop", "bin"},
             {"qv-desktop", ""},
         }) {
        EXPECT_EQ(companyConfigFolder(c.programFile), std::filesystem::path(c.folder)) << c.programFile;
    }
}

TEST(ConfigurationGuide, IsWhereThePackageInstallsIt) {
#ifdef _WIN32
    EXPECT_EQ(configurationGuide(), "CONFIGURATION_GUIDE.md");
#else
    EXPECT_EQ(configurationGuide(), "/usr/share/doc/qv-desktop/CONFIGURATION_GUIDE.md");
#endif
}

}  // namespace
}  // namespace qv::install
