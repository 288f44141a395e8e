#include "core/file_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "support/temp_home.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace qv {
namespace {

struct Name {
    std::string label, utf8;
    std::wstring wide;  // the name Windows must see
};

const std::vector<Name> kNames = {
    {"Latin", "C:/Users/José/.qv-desktop", L"C:/Users/Jos\u00e9/.qv-desktop"},
    {"CJK", "C:/Users/社員/shot_1.png", L"C:/Users/\u793e\u54e1/shot_1.png"},
    {"emoji", "/home/ana/😀 shots", L"/home/ana/\U0001F600 shots"},
};

TEST(PathText, RoundTripsNamesInAnyScript) {
    for (const auto& name : kNames) {
        const std::filesystem::path path = pathFromText(name.utf8);
#ifdef _WIN32
        EXPECT_EQ(path.native(), name.wide) << name.label;
#else
        EXPECT_EQ(path.native(), name.utf8) << name.label;
#endif
        EXPECT_EQ(pathText(path), name.utf8) << name.label;
    }
}

#ifdef _WIN32
TEST(PathText, ReplacesWhatDoesNotConvertInsteadOfThrowing) {
    EXPECT_EQ(pathFromText("a\xFF"
                           "b")
                  .native(),
              L"a\uFFFDb");
    EXPECT_EQ(pathText(std::filesystem::path(std::wstring(L"a\xD800"
                                                          L"b"))),
              "a\xEF\xBF\xBD"
              "b");
}
#endif

// A folder named in several scripts, which the process's code page cannot spell on Windows.
class FileAccess : public testing::Test {
protected:
    test::TempHome home;
    std::filesystem::path folder = home.path() / pathFromText("José 社員 😀");

    void SetUp() override { std::filesystem::create_directory(folder); }
};

TEST_F(FileAccess, WritesAndReadsBytesAsTheyAreUnderTheirWideNames) {
    const std::string bytes("line\r\nend\n\x1a\0tail", 15);  // what text mode would alter or stop at
    const std::filesystem::path file = folder / pathFromText("shot_社員.png");
    {
        const FileHandle written = openFile(file, FileMode::write);
        ASSERT_TRUE(written) << std::strerror(errno);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written.get()), bytes.size());
    }
    const auto read = readWholeFile(file);
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(*read, bytes);
    // The name on disk is the one given, letter for letter.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(pathText(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"shot_社員.png"});
}

TEST_F(FileAccess, WritingEmptiesAnExistingFile) {
    const std::filesystem::path file = folder / "env";
    test::writeFile(file, "a longer earlier content");
    {
        const FileHandle written = openFile(file, FileMode::write);
        ASSERT_TRUE(written);
        std::fputs("new", written.get());
    }
    EXPECT_EQ(readWholeFile(file).value(), "new");
}

TEST_F(FileAccess, AMissingFileIsAnErrorNamingIt) {
    const std::filesystem::path file = folder / "missing.png";
    EXPECT_FALSE(openFile(file, FileMode::read));
    EXPECT_EQ(errno, ENOENT);
    const auto read = readWholeFile(file);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message(), "open " + pathText(file) + ": " + std::strerror(ENOENT));
}

TEST_F(FileAccess, FilesAreNotInheritedByStartedPrograms) {
    for (const FileMode mode : {FileMode::write, FileMode::read}) {
        const FileHandle file = openFile(folder / "shot.png", mode);
        ASSERT_TRUE(file);
#ifdef _WIN32
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get()))), &flags));
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
#else
        EXPECT_NE(::fcntl(::fileno(file.get()), F_GETFD) & FD_CLOEXEC, 0);
#endif
    }
}

}  // namespace
}  // namespace qv
