#pragma once
// The program behind the two windows: the control panel `Form1` and the display window
// `Form2`, their controls and every one of their handlers, over the program state, the
// render and the picture file. A platform (desktop or headless) shows it and forwards the
// user's actions to it; nothing the user can see or do is decided outside this class.

#include <array>
#include <optional>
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

    // Gestures, each made of the handlers above exactly as the same actions done by hand,
    // so that they leave the same history, texts and files.
    // `notches` of the mouse wheel over the display at x, y: forward (above 0) a press
    // there, then the amplification 2^notches times the current picture's typed, then
    // Start; back (below 0) the same without the press. Notches that come while a render
    // runs stop it after its row and are joined into one zoom once it has ended.
    void wheel(float x, float y, int notches);
    // A drag on the display from x1, y1 to x2, y2: a press at each end, the two corners.
    void drag(float x1, float y1, float x2, float y2);
    // The amplification 2^notches times the current picture's typed, then Start, with
    // nothing pressed: a zoom around the centre. During a render it is joined with the
    // wheel's notches, as a notch is.
    void zoomAroundCentre(int notches);
    // The picture number one lower / one higher typed, then Start; at the first or the
    // highest picture stored only a message.
    void goBack();
    void goForward();
    // The view as one line of text, `quorvane view X Y A double|deep`, and such a line
    // typed back into the boxes (the precision switched to it, no render started). A text
    // that is no such line is refused with a message; false then.
    std::string viewText() const;
    bool pasteView(const std::string& text);

    // What the windows show.
    const std::string& boxText(Box box) const { return texts_[static_cast<int>(box)]; }
    std::string caption(Caption caption) const;
    // Whether the precision switch stands on "Deep".
    bool deepPrecision() const { return deepPrecision_; }
    // The precision switch's caption, "Deep" or "Double", wherever it is shown.
    static const char* precisionCaption(bool deep) { return deep ? "Deep" : "Double"; }
    const WindowGeometry& window(Window window) const;
    WindowGeometry& window(Window window);
    const Surface& surface() const { return surface_; }
    Surface& surface() { return surface_; }
    const ProgramState& state() const { return state_; }
    ProgramState& state() { return state_; }
    bool rendering() const { return renderDepth_ > 0; }
    bool ending() const { return ending_; }

    static const char* boxName(Box box);
    // The name a message, or an assistive tool, gives a box: the caption the user sees
    // beside it, with the axis for the corner boxes.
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
    void setEndButton(EndButton button) override;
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
    // The amplification box read for a render: as a number box, or in deep precision a
    // number beyond the doubles' range, with every digit.
    Amplification readAmplification();
    void endTheProgram();
    // A new request begins: the message line is cleared.
    void clearMessage();
    void runChangeHandler(Box box);
    void placePanelBesideDisplay();
    // Gestures (gestures.cpp).
    void zoomByPowerOfTwo(int notches);
    // Notches that come during a render: it stops after its row, and they are joined.
    void joinZoom(int notches);
    void zoomJoinedNotches();
    void stepThroughHistory(int step);
    // A click on End that lands just after the caption turned from Stop to End was meant
    // as Stop; true when this click is one.
    bool isLateStop();
    void moveWindow(Window window, float top, float left);

    Platform& platform_;
    PipelineOptions pipeline_;
    ProgramState state_;
    Surface surface_;
    PictureFile file_;
    std::array<std::string, kBoxCount> texts_;
    EndButton endButton_ = EndButton::End;
    bool deepPrecision_ = false;  // the precision switch
    WindowGeometry form1_, form2_;
    int renderDepth_ = 0;
    bool ending_ = false;
    // The message last shown is the refusal of a size, which a size applied replaces.
    bool sizeRefusalShown_ = false;
    // Wheel notches and menu zooms that came during a render, joined into one zoom once it
    // has ended: at the pointer of the last notch when a notch was among them, else around
    // the centre.
    long long pendingNotches_ = 0;
    bool pendingAtPoint_ = false;
    float pendingX_ = 0, pendingY_ = 0;
    bool zoomingJoinedNotches_ = false;
    // When the End button's caption last turned from Stop to End, on the platform's
    // reaction clock.
    std::optional<double> stopEndedAt_;
};

}  // namespace quorvane
