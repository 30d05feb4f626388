// What the program tells the user besides refusals: where a saved picture went and whether
// it is whole, and the texts that are read otherwise than they look. None of it changes
// what is drawn or saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/messages.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::linesOf;
using testing::Session;
using testing::TempDir;

// Runs one script in a session of its own, so nothing typed by one script reaches the next, and
// returns what it wrote to err, one message per line. Text on out is not looked at.
std::vector<std::string> messagesOf(const std::string& script) {
    Session session;
    // The size is typed ahead of the script, which is why the expected file names and row counts
    // below all hold 201.
    session.run("type Tsize 201\n" + script);
    return linesOf(session.err.str());
}

TEST(Messages, SavedRenderNamesItsFullPathAndWhetherItIsWhole) {
    TempDir dir;
    const std::string saved = "type Tdirname " + dir.dir() + "\nclick LFIO\n";
    // The directory text must already end in a slash: the name is joined straight onto it, and the
    // exact comparisons below leave no room for a message about a missing one.
    const std::string path = dir.dir() + "Quorvane.1.201.1.X-0.5.Y0.BMP";
    EXPECT_EQ(messagesOf(saved + "click Command_Start\n"),
              (std::vector<std::string>{"Saved \"" + path + "\": the whole picture, 201 x 201 pixels."}));
    // The stop is set up before the click that starts the render it interrupts; given at 3, it
    // leaves 4 rows. This run saves to the same path as the one above, and that too must add no
    // message.
    EXPECT_EQ(messagesOf(saved + "during 3 click Command_End\nclick Command_Start\n"),
              (std::vector<std::string>{"Saved \"" + path + "\": stopped after 4 of 201 rows."}));
    // A relative directory is named from the root.
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so the messages are held in a variable
    // and the old directory is put back before they are compared.
    fs::current_path(dir.path);
    const auto relative = messagesOf("type Tdirname ./\nclick LFIO\nclick Command_Start\n");
    fs::current_path(before);
    EXPECT_EQ(relative, (std::vector<std::string>{"Saved \"" + path + "\": the whole picture, 201 x 201 pixels."}));
    // Nothing saved, nothing said.
    EXPECT_EQ(messagesOf("click Command_Start\n"), std::vector<std::string>{});
}

TEST(Messages, TextsReadOtherwiseThanTheyLook) {
    TempDir dir;
    struct Case {
        std::string name, script;
        std::vector<std::string> messages;
    };
    const std::string start = "click Command_Start\n";
    // Each list is complete and in order, so an empty one demands silence. The text abc gives two
    // messages because it is first read as 0 and that 0 is then refused. In the corner case x
    // moves by 1 pixel, less than a hundredth of 201 (2.01), so it fails although y moves by 50.
    const Case cases[] = {
        {"centre with no number", "type Txcenter xyz\n" + start,
         {"x center \"xyz\" holds no number, so it is read as 0."}},
        {"centre beyond the double range", "type Tycenter 1e400\n" + start,
         {"y center \"1e400\" is beyond the range of numbers the program can draw, so it is read as 0."}},
        {"selection with no number", "type Txp2 -\n" + start,
         {"Bottom Right x \"-\" holds no number, so it is read as 0."}},
        {"amplification with no number, then refused", "type TAmpl abc\n" + start,
         {"Amplification \"abc\" holds no number, so it is read as 0.",
          "Amplification 0 refused: a zoom divides the view by its amplification, so it must not be 0."}},
        {"an underflow is a number", "type Txcenter 1e-400\n" + start, {}},
        {"an empty box says nothing", "type Txcenter\n" + start, {}},
        {"second corner too close", "press 100 100\npress 101 150\n",
         {"Second corner at 101, 150 not taken: the two corners must be at least a hundredth of "
          "the picture apart on each axis."}},
        {"directory without a final slash",
         "type Tdirname " + dir.dir() + "out\nclick LFIO\n" + start,
         {"Directory \"" + dir.dir() + "out\" does not end in \"/\": the picture file goes next to "
          "it, as \"" + dir.dir() + "outQuorvane.1.201.1.X-0.5.Y0.BMP\".",
          "Saved \"" + dir.dir() + "outQuorvane.1.201.1.X-0.5.Y0.BMP\": the whole picture, 201 x 201 pixels."}},
        // The file is named after the directory's last part: not a hidden file.
        {"directory without a final slash, no file name",
         "type Tdirname " + dir.dir() + "out\ntype Tflname\nclick LFIO\n" + start,
         {"Directory \"" + dir.dir() + "out\" does not end in \"/\": the picture file goes next to "
          "it, as \"" + dir.dir() + "out.1.201.1.X-0.5.Y0.BMP\".",
          "Saved \"" + dir.dir() + "out.1.201.1.X-0.5.Y0.BMP\": the whole picture, 201 x 201 pixels."}},
    };
    // The case name is printed on failure, as the loop gives every case the same source line.
    for (const Case& c : cases) EXPECT_EQ(messagesOf(c.script), c.messages) << c.name;
}

}  // namespace
}  // namespace quorvane
