#include "monitor/parse_title.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::monitor {
namespace {

TEST(ParseTitle, SplitsAtTheFirstSeparatorKindThatGivesTwoParts) {
    struct Case {
        std::string title, app, detail;
    };
    for (const auto& c : std::vector<Case>{
             {"Report.docx - Word", "Word", "Report.docx"},
             {"main.cpp - project - Editor", "Editor", "main.cpp - project"},
             {"Inbox - notes.txt", "Inbox", "notes.txt"},
             {"index.html - My Site v1.2 beta", "My Site v1.2 beta", "index.html"},
             {"Shell - .bash rc", "Shell", ".bash rc"},
             {"No separator", "No separator", ""},
             {"", "", ""},
             {"Title - ", "Title - ", ""},
             {" - ", " - ", ""},
             {"Page \xE2\x80\x94 Browser", "Browser", "Page"},
             {"Song \xE2\x80\x93 Player", "Player", "Song"},
             {"A \xE2\x80\x93 B - C", "C", "A \xE2\x80\x93 B"},
             {"A - B \xE2\x80\x94 C", "B \xE2\x80\x94 C", "A"},
             {" - Foo \xE2\x80\x94 Bar", "Bar", "- Foo"},
             {"  Doc  -   App  ", "App", "Doc"},
             {"Doc\xC2\xA0 - \xE3\x80\x80"
              "App\t",
              "App", "Doc"},
             {"Draft - \xC2\xA0", "Draft - \xC2\xA0", ""},
         }) {
        const auto [app, detail] = parseTitle(c.title);
        EXPECT_EQ(app, c.app) << c.title;
        EXPECT_EQ(detail, c.detail) << c.title;
    }
}

}  // namespace
}  // namespace qv::monitor
