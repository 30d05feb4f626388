#pragma once
// The program behind the two windows: the control panel `Form1` and the display window
// `Form2`, their controls and every one of their handlers, over the program state, the
// render and the picture file. A platform (desktop or headless) shows it and forwards the
// user's actions to it; nothing the user can see or do is decided outside this class.

#include <array>
#include <string>

#include "engine/render_io.h"
#include "engine/row_pipeline.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "export/picture_file.h"
#include "ui/platform.h"

namespace quorvane {

// Outer geometry of a window in twips (15 twips a pixel), its visibility and its state
// (0 normal, otherwise minimised or maximised).
struct WindowGeometry {
    float Top = 0, Left = 0, Width = 0, Height = 0;
    bool Visible = false;
    int WindowState = 0;
};

inline constexpr float kTwipsPerPixel = 15;

// A window's frame around its client area, in twips: the two side borders together, and
// the title bar with the borders above and below.
inline constexpr float kFrameWidth = 120;
inline constexpr float kFrameHeight = 510;

// Renders that may run at once, each started from the event pump of the one before.
inline constexpr int kMaxNestedRenders = 100;

// Layout of a control in the panel's client area, in twips.
struct ControlLayout {
    const char* name;
    float left, top, width, height;
};

// The program is what a render reports to (the panel's readouts, its messages, its row
// progress) and its clock.
class Program final : public RenderReport, public Clock {
public:
    // `pipeline`: the workers and instruction set every render's iteration uses.
    explicit Program(Platform& platform, const PipelineOptions& pipeline = defaultPipelineOptions());

    // Control panel (Form1).
    void Form_Load();
    void Command_Start_Click();
    void Command_End_Click();
    void LFIO_Click();
    // The precision switch: "Double" (the double render, as always) or "Deep".
    void LDeep_Click();
    void Tpicture_Change();
    void Tsize_Change();

    // Display window (Form2).
    void GETscreen();
    void Form_MouseDown(int button, int shift, float x, float y);
    void Form_DblClick();

    // The user replaced a box's text: one edit, so its change handler runs once.
    void typeText(Box box, const std::string& text);
    // The user closed a window by its title bar, or asked to quit: the same as End.
    void closeWindow();
    // The user asked to stop (Escape): a running render, whichever started it, stops after
    // its row as at Stop; nothing happens when no render runs.
    void stopRunningRender();

    // What the windows show.
    const std::string& boxText(Box box) const { return texts_[static_cast<int>(box)]; }
    std::string caption(Caption caption) const;
    // Whether the precision switch stands on "Deep".
    bool deepPrecision() const { return deepPrecision_; }
    const WindowGeometry& window(Window window) const;
    WindowGeometry& window(Window window);
    const Surface& surface() const { return surface_; }
    Surface& surface() { return surface_; }
    const ProgramState& state() const { return state_; }
    ProgramState& state() { return state_; }
    bool rendering() const { return renderDepth_ > 0; }
    bool ending() const { return ending_; }

    static const char* boxName(Box box);
    // The name a message gives a box: the caption the user sees beside it.
    static std::string boxLabel(Box box);
    static const char* captionName(Caption caption);
    static const ControlLayout& boxLayout(Box box);
    static const ControlLayout& captionLayout(Caption caption);
    // Caption labels: the array Label1(0..9), then LTime and LPrecision.
    struct Label {
        const char* name;
        const char* caption;
        ControlLayout layout;
    };
    static const std::array<Label, 12>& labels();
    // The panel's client area in twips, with room below the controls (the precision
    // switch the lowest) for a message of a few wrapped lines.
    static constexpr float kPanelClientWidth = 3045;
    static constexpr float kPanelClientHeight = 5505 + 1275;
    static constexpr float kMessageTop = 5505;

    // Writes a box from the program; a changed text runs the box's change handler before
    // this returns, exactly as typing does.
    void setText(Box box, const std::string& text);

    // RenderReport and Clock.
    void show(Readout readout, const std::string& text) override;
    void setEndCaption(const std::string& caption) override;
    void message(const std::string& text) override;
    void rowStarting() override;
    void rowDrawn() override { platform_.rowDrawn(); }
    void rowCounted() override;
    float secondsSinceMidnight() override { return platform_.secondsSinceMidnight(); }

private:
    void SETSTANDARD();
    // Refuses, with a message, a render started when renders already run nested as deep as
    // the program allows; true when refused. Each nested render holds its frames on the
    // stack, so an unbounded chain of them would overflow it.
    bool tooDeepToStartRender();
    void runRender();
    // The request of a render, read from the panel when it starts.
    RenderRequest readRequest();
    // A number box read for a render, with a word when its text reads as 0 without
    // holding a number.
    double readBox(Box box);
    void endTheProgram();
    // A new request begins: the message line is cleared.
    void clearMessage();
    void runChangeHandler(Box box);
    void placePanelBesideDisplay();
    void moveWindow(Window window, float top, float left);

    Platform& platform_;
    PipelineOptions pipeline_;
    ProgramState state_;
    Surface surface_;
    PictureFile file_;
    std::array<std::string, kBoxCount> texts_;
    std::string endCaption_ = "End";
    std::string lfioCaption_ = "No";
    bool deepPrecision_ = false;  // the precision switch
    WindowGeometry form1_, form2_;
    int renderDepth_ = 0;
    bool ending_ = false;
    // The message last shown is the refusal of a size, which a size applied replaces.
    bool sizeRefusalShown_ = false;
};

}  // namespace quorvane
