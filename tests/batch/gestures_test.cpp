// The script lines of the explorer's gestures (`wheel`, `drag`, `back`, `forward`): each
// leaves exactly the history, the texts, the messages and the files that the same actions
// typed by hand leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/files.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::Session;
using testing::TempDir;

// What a script leaves: what it printed, what it said, the history and the picture files.
struct Left {
    std::string out, err;
    std::vector<ViewEntry> history;
    int16_t maxpicture = 0;
    std::map<std::string, std::string> files;
};

// Runs `script` with every render saved into a fresh directory of small pictures.
Left runSaved(const std::string& script) {
    TempDir dir;
    Session session;
    session.run("type Tdirname " + dir.dir() + "\ntype Tsize 24\nclick LFIO\n" + script + "show\n");
    Left left{session.out.str(), session.err.str(), {}, session.state().maxpicture, {}};
    for (int k = 0; k <= left.maxpicture; ++k) left.history.push_back(session.entry(k));
    for (const auto& file : std::filesystem::directory_iterator(dir.path))
        left.files[file.path().filename().string()] = testing::readFile(file.path());
    // The elapsed time differs from run to run; the rest of what show prints may not.
    const size_t time = left.out.rfind("TTime=");
    left.out.erase(time, left.out.find('\n', time) - time);
    // The texts and messages name the directory, which differs from run to run.
    for (std::string* text : {&left.out, &left.err})
        for (size_t at; (at = text->find(dir.dir())) != std::string::npos;) text->replace(at, dir.dir().size(), "DIR/");
    return left;
}

void expectSame(const Left& gesture, const Left& byHand) {
    EXPECT_EQ(gesture.out, byHand.out);
    EXPECT_EQ(gesture.err, byHand.err);
    EXPECT_EQ(gesture.maxpicture, byHand.maxpicture);
    ASSERT_EQ(gesture.history.size(), byHand.history.size());
    for (size_t k = 0; k < gesture.history.size(); ++k) {
        EXPECT_EQ(gesture.history[k].xstr, byHand.history[k].xstr) << k;
        EXPECT_EQ(gesture.history[k].yend, byHand.history[k].yend) << k;
        EXPECT_EQ(gesture.history[k].ampl, byHand.history[k].ampl) << k;
    }
    EXPECT_EQ(gesture.files.size(), byHand.files.size());
    for (const auto& [name, bytes] : byHand.files) {
        ASSERT_TRUE(gesture.files.count(name)) << name;
        EXPECT_TRUE(gesture.files.at(name) == bytes) << name;
    }
}

struct Equivalence {
    const char* name;
    const char* before;   // the same in both runs
    const char* gesture;
    const char* byHand;
};

void PrintTo(const Equivalence& c, std::ostream* out) { *out << c.name; }

const Equivalence kEquivalences[] = {
    {"wheel forward at start-up", "", "wheel 17 6 1\n", "press 17 6\ntype TAmpl 2\nclick Command_Start\n"},
    {"three notches forward from a zoom", "type TAmpl 3\npress 5 5\nclick Command_Start\n",
     "wheel 20 9.5 3\n", "press 20 9.5\ntype TAmpl 24\nclick Command_Start\n"},
    {"wheel back: no press", "type TAmpl 8\npress 12 12\nclick Command_Start\n", "wheel 3 3 -2\n",
     "type TAmpl 2\nclick Command_Start\n"},
    // A point pressed before the wheel makes the wheel's press the second corner, as by hand.
    {"wheel forward after a press", "press 4 4\n", "wheel 20 18 1\n",
     "press 20 18\ntype TAmpl 2\nclick Command_Start\n"},
    {"drag", "", "drag 18 20 4 3\nclick Command_Start\n", "press 18 20\npress 4 3\nclick Command_Start\n"},
    {"drag too short", "", "drag 10 10 10.1 20\n", "press 10 10\npress 10.1 20\n"},
    {"back and forward", "press 5 5\ntype TAmpl 4\nclick Command_Start\npress 9 9\ntype TAmpl 16\nclick Command_Start\n",
     "back\nback\nforward\n",
     "type Tpicture 2\nclick Command_Start\ntype Tpicture 1\nclick Command_Start\n"
     "type Tpicture 2\nclick Command_Start\n"},
    {"back to picture 0", "", "back\n", "type Tpicture 0\nclick Command_Start\n"},
    // Notches during a render stop it after its row; those of one pump are one zoom, at the
    // pointer of the last, after the render has ended.
    {"notches joined during a render", "",
     "during 3 wheel 9 9 1\nduring 3 wheel 14 7 1\nclick Command_Start\n",
     "during 3 click Command_End\nclick Command_Start\npress 14 7\ntype TAmpl 4\nclick Command_Start\n"},
    {"a notch back during a zoom's render", "",
     "during 5 wheel 2 2 -1\nwheel 12 12 2\n",
     "press 12 12\ntype TAmpl 4\nduring 5 click Command_End\nclick Command_Start\ntype TAmpl 2\nclick Command_Start\n"},
};

class GestureLine : public ::testing::TestWithParam<Equivalence> {};

TEST_P(GestureLine, LeavesWhatTheSameActionsByHandLeave) {
    const Equivalence& c = GetParam();
    expectSame(runSaved(std::string(c.before) + c.gesture), runSaved(std::string(c.before) + c.byHand));
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureLine, ::testing::ValuesIn(kEquivalences),
                         [](const ::testing::TestParamInfo<Equivalence>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// At either end of the history back and forward only say so; nothing is typed or drawn.
TEST(GestureLines, BackAndForwardStopAtTheEndsOfTheHistory) {
    Session s;
    s.run("type Tsize 16\nback\nshow\nback\nforward\nforward\nshow\n");
    const std::string shown = s.out.str();
    const std::string first = shown.substr(0, shown.size() / 2), second = shown.substr(shown.size() / 2);
    EXPECT_NE(first.find("Tpicture=0\n"), std::string::npos);
    EXPECT_NE(second.find("Tpicture=1\n"), std::string::npos);
    EXPECT_EQ(s.err.str(),
              "Back: picture 0 is the first picture; there is none before it.\n"
              "Forward: picture 1 is the highest picture stored; there is none after it.\n");
    EXPECT_EQ(s.state().maxpicture, 1);
}

// A zoom whose amplification no double holds is refused before anything is pressed.
TEST(GestureLines, AZoomBeyondTheRangeIsRefusedUntouched) {
    Session s;
    s.run("type Tsize 16\nwheel 8 8 2000\nwheel 8 8 -2000\nshow\n");
    EXPECT_NE(s.out.str().find("Txp1= 0\n"), std::string::npos);
    EXPECT_NE(s.out.str().find("TAmpl= 1\n"), std::string::npos);
    EXPECT_NE(s.err.str().find("Zoom by 2^2000 refused"), std::string::npos) << s.err.str();
    EXPECT_NE(s.err.str().find("Zoom by 2^-2000 refused"), std::string::npos) << s.err.str();
    EXPECT_EQ(s.state().lastpicture, 0);  // nothing was drawn
}

}  // namespace
}  // namespace quorvane
