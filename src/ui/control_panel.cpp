// The control panel's load handler, its handlers and its layout.
#include <cmath>

#include "engine/navigation.h"
#include "engine/text_forms.h"
#include "ui/default_directory.h"
#include "ui/program.h"

namespace quorvane {
namespace {

// Rows stand in the order of the Box enum, because boxName and boxLayout index this table by the
// enum's value; a row out of place gives a box another one's name and position.
constexpr std::array<ControlLayout, kBoxCount> kBoxLayouts = {{
    {"Tpicture", 960, 720, 495, 285},
    {"Tsize", 2160, 720, 735, 285},
    {"TAmpl", 1320, 1200, 1695, 285},
    {"Tcountmax", 1320, 1560, 735, 285},
    {"TY", 2160, 1560, 855, 285},
    {"Txp1", 1200, 2040, 855, 285},
    {"Typ1", 2160, 2040, 855, 285},
    {"Txp2", 1200, 2400, 855, 285},
    {"Typ2", 2160, 2400, 855, 285},
    {"TTime", 2160, 2760, 735, 285},
    {"Txcenter", 1200, 3120, 1815, 285},
    {"Tycenter", 1200, 3480, 1815, 285},
    {"Tdirname", 1200, 4440, 1815, 285},
    {"Tflname", 1200, 4800, 1815, 285},
}};

// Indexed by the Caption enum's value, so the order must match it too.
constexpr std::array<ControlLayout, 4> kCaptionLayouts = {{
    {"Command_Start", 120, 120, 1215, 495},
    {"Command_End", 1560, 120, 1215, 495},
    {"LFIO", 2280, 3960, 375, 255},
    {"LDeep", 2280, 5160, 735, 255},
}};

const std::array<Program::Label, 12> kLabels = {{
    {"Label1(0)", "Picture", {"Label1(0)", 120, 720, 615, 255}},
    {"Label1(1)", "Top Left", {"Label1(1)", 240, 2040, 735, 255}},
    {"Label1(2)", "Bottom Right", {"Label1(2)", 0, 2400, 1095, 255}},
    {"Label1(3)", "x center", {"Label1(3)", 120, 3120, 855, 255}},
    {"Label1(4)", "y center", {"Label1(4)", 120, 3480, 855, 255}},
    {"Label1(5)", "Amplification", {"Label1(5)", 120, 1200, 975, 255}},
    {"Label1(6)", "Counter Max", {"Label1(6)", 120, 1560, 975, 255}},
    {"Label1(7)", "Directory", {"Label1(7)", 120, 4440, 855, 255}},
    {"Label1(8)", "Size", {"Label1(8)", 1440, 720, 495, 255}},
    {"Label1(9)", "File name", {"Label1(9)", 120, 4800, 855, 255}},
    {"LTime", "Time", {"LTime", 1560, 2760, 495, 255}},
    {"LPrecision", "Precision", {"LPrecision", 120, 5160, 975, 255}},
}};

// The start-up centre is shown cut down to 12 decimals, towards minus infinity.
double cutTo12Decimals(double value) { return std::floor(1e12 * value) / 1e12; }

}  // namespace

const char* Program::boxName(Box box) { return kBoxLayouts[static_cast<int>(box)].name; }
// Names a box in readBox's message about a text it reads as 0. Boxes that share one caption on the
// panel, such as the two corner pairs, get x or y added to tell them apart.
std::string Program::boxLabel(Box box) {
    switch (box) {
        case Box::Txp1: return "Top Left x";
        case Box::Typ1: return "Top Left y";
        case Box::Txp2: return "Bottom Right x";
        case Box::Typ2: return "Bottom Right y";
        case Box::TAmpl: return "Amplification";
        case Box::Txcenter: return "x center";
        case Box::Tycenter: return "y center";
        case Box::Tpicture: return "Picture";
        case Box::Tsize: return "Size";
        case Box::Tcountmax: return "Counter Max";
        case Box::TY: return "Counter Max row";
        case Box::TTime: return "Time";
        case Box::Tdirname: return "Directory";
        case Box::Tflname: return "File name";
    }
    return {};
}

const char* Program::captionName(Caption c) { return kCaptionLayouts[static_cast<int>(c)].name; }
const ControlLayout& Program::boxLayout(Box box) { return kBoxLayouts[static_cast<int>(box)]; }
const ControlLayout& Program::captionLayout(Caption c) { return kCaptionLayouts[static_cast<int>(c)]; }
const std::array<Program::Label, 12>& Program::labels() { return kLabels; }

void Program::Form_Load() {
    form2_.Visible = true;
    moveWindow(Window::Form2, 0, 0);
    for (int k : {0, 1}) {
        ViewEntry& entry = state_.ViewTable[k];
        entry.xstr = kStartXstr;
        entry.xend = kStartXend;
        entry.ystr = kStartYstr;
        entry.yend = kStartYend;
    }
    // Corners 0 and 1 span the whole picture and also mean "not chosen yet": Form_MouseDown takes
    // a click as the first corner while xp1 is 0, and as the second while xp2 is 1.
    state_.xp1 = 0;
    state_.xp2 = 1;
    state_.yp1 = 0;
    state_.yp2 = 1;
    state_.curampl = 1;
    state_.ViewTable[1].ampl = 1;
    state_.ViewTable[1].amplSet = true;
    setText(Box::Tpicture, plainText(int16_t{1}));
    setText(Box::Txp1, signedText(state_.xp1));
    setText(Box::Typ1, signedText(state_.yp1));
    setText(Box::Txp2, signedText(state_.xp2));
    setText(Box::Typ2, signedText(state_.yp2));
    setText(Box::TAmpl, signedText(state_.curampl.value()));
    setText(Box::Tdirname, defaultPictureDirectory());
    setText(Box::Tflname, "Quorvane");
    // Must come before the start entry is looked up below, since it sets the picture number that
    // lookup uses.
    SETSTANDARD();
    form1_.Height = kFrameHeight + kPanelClientHeight;  // tall enough for every control and the message line
    placePanelBesideDisplay();
    const ViewEntry& start = state_.ViewTable[entryIndex(state_.picture)];
    state_.xcenter = (start.xend + start.xstr) / 2;
    state_.ycenter = (start.yend + start.ystr) / 2;
    // The state keeps the full midpoint while the box gets the cut one, and readRequest takes a
    // render's centre from the box. A midpoint of -0.1234567890123 is cut to -0.123456789013.
    setText(Box::Txcenter, signedText(cutTo12Decimals(state_.xcenter)));
    setText(Box::Tycenter, signedText(cutTo12Decimals(state_.ycenter)));
    form1_.Visible = true;
    platform_.windowChanged(Window::Form1);
}

void Program::SETSTANDARD() {
    state_.lastpicture = 0;
    state_.picture = 1;
    state_.maxpicture = 1;
    GETscreen();
}

void Program::Command_Start_Click() {
    if (ending_ || tooDeepToStartRender()) return;
    // A render started inside another leaves the message line alone, so what the outer one has
    // said stays readable.
    if (renderDepth_ == 0) clearMessage();
    GETscreen();
    // Taken as typed, without rounding or a range check; runRender asks pictureRefusal before
    // anything is drawn.
    state_.picture = readNumber(boxText(Box::Tpicture));
    setEndButton(EndButton::Stop);
    // Clears a stop left from an earlier render, such as the one joinZoom sets before its zoom
    // comes back through here.
    state_.stopflag = 0;
    runRender();
}

void Program::Command_End_Click() {
    if (ending_) return;
    if (endButton_ == EndButton::Stop) {
        state_.stopflag = 1;
    } else if (isLateStop()) {
        // Meant as Stop: the render it was meant for has ended (or, when another still
        // runs around it, that one stops).
        if (renderDepth_ > 0)
            state_.stopflag = 1;
        else
            message("The render had already ended when End was clicked, just after Stop turned "
                    "back into End: the program goes on. Click End again to end it.");
    } else {
        // With a render still running this only marks the program as ending and stops the render;
        // runRender ends the program once the outermost one has returned.
        endTheProgram();
    }
}

void Program::LFIO_Click() {
    if (ending_) return;
    // Flipped before the platform is told, because caption() works out Yes or No from this flag.
    state_.fileio = !state_.fileio;
    platform_.captionChanged(Caption::LFIO);
}

void Program::LDeep_Click() {
    if (ending_) return;
    // The centre and amplification texts stay as they are; Tpicture_Change writes them in the form
    // for the new precision when a stored picture is next recalled.
    deepPrecision_ = !deepPrecision_;
    platform_.captionChanged(Caption::LDeep);
}

void Program::Tpicture_Change() {
    const std::string& text = boxText(Box::Tpicture);
    if (text.empty()) return;
    // A number outside the 16-bit range names no picture and is ignored like 0.
    const double rounded = roundHalfEven(readNumber(text));
    // Written as a negation so that NaN is turned away too. Rounding comes first, half to even:
    // 2.5 recalls picture 2, and 0.5 becomes 0 and is ignored.
    if (!(rounded > 0 && rounded <= INT16_MAX)) return;
    const auto n = static_cast<int16_t>(rounded);
    state_.picture = n;
    // A number above the stored history becomes the current picture but recalls nothing: with 3
    // pictures stored, typing 4 leaves the centre and amplification boxes untouched.
    if (n > state_.maxpicture) return;
    const ViewEntry& entry = state_.ViewTable[n];
    state_.xcenter = (entry.xend + entry.xstr) / 2;
    state_.ycenter = (entry.yend + entry.ystr) / 2;
    if (deepPrecision_) {
        // The recalled centre with the digits its depth needs.
        state_.xcenterDeep = deepCentreOf(entry, true);
        state_.ycenterDeep = deepCentreOf(entry, false);
        setText(Box::Txcenter, deepCentreText(state_, entry, state_.xcenterDeep, true));
        setText(Box::Tycenter, deepCentreText(state_, entry, state_.ycenterDeep, false));
    } else {
        setText(Box::Txcenter, signedText(state_.xcenter));
        setText(Box::Tycenter, signedText(state_.ycenter));
    }
    setText(Box::TAmpl, amplificationText(entry, deepPrecision_));
}

void Program::Tsize_Change() {
    state_.size = readNumber(boxText(Box::Tsize));
    // Runs at every change of the text, so half-typed sizes must not resize the display: of 6, 64
    // and 640 only the last does. A size of 200 or less waits for the next GETscreen call, such as
    // the one Start makes.
    if (!(state_.size > 200)) return;
    GETscreen();
    moveWindow(Window::Form2, 0, 0);
    // Follows GETscreen because the panel's left edge is the display's width, which that call may
    // have changed.
    placePanelBesideDisplay();
}

}  // namespace quorvane
