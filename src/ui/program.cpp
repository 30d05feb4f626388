#include "ui/program.h"

#include "engine/render.h"
#include "engine/text_forms.h"

namespace quorvane {

namespace {

// The texts the controls carry before the panel is loaded.
std::array<std::string, kBoxCount> designTexts() {
    std::array<std::string, kBoxCount> texts;
    texts.fill(std::string(1, '0'));
    texts[static_cast<int>(Box::Tpicture)] = std::string(1, '1');
    texts[static_cast<int>(Box::Tsize)] = std::string("500");
    texts[static_cast<int>(Box::TAmpl)] = std::string(1, '1');
    texts[static_cast<int>(Box::Tdirname)].clear();
    texts[static_cast<int>(Box::Tflname)].clear();
    return texts;
}

}  // namespace

Program::Program(Platform& platform, const PipelineOptions& pipeline)
    : platform_(platform), pipeline_(pipeline), texts_(designTexts()) {
    // The display window as designed: a 500 x 500 pixel surface inside its frame. Should
    // even that much memory be lacking, the surface stays empty and the size is refused,
    // with a message, when the panel is loaded.
    surface_.setScale(500, 500);
    form2_.Width = kFrameWidth + kTwipsPerPixel * 500;
    form2_.Height = kFrameHeight + kTwipsPerPixel * 500;
    form1_.Width = kFrameWidth + kPanelClientWidth;
    form1_.Height = kFrameHeight + kPanelClientHeight;
}

void Program::setText(Box box, const std::string& text) {
    std::string& current = texts_[static_cast<int>(box)];
    if (current == text) return;
    current = text;
    platform_.textChanged(box);
    runChangeHandler(box);
}

void Program::typeText(Box box, const std::string& text) {
    if (ending_) return;
    std::string& current = texts_[static_cast<int>(box)];
    const bool changed = current != text;
    current = text;
    if (changed) platform_.textChanged(box);
    runChangeHandler(box);
}

void Program::runChangeHandler(Box box) {
    if (box == Box::Tpicture) Tpicture_Change();
    if (box == Box::Tsize) Tsize_Change();
}

std::string Program::caption(Caption which) const {
    switch (which) {
        case Caption::Command_Start: return "Start";
        case Caption::Command_End: return endButton_ == EndButton::Stop ? "Stop" : "End";
        case Caption::LFIO: return state_.fileio ? "Yes" : "No";
        case Caption::LDeep: return precisionCaption(deepPrecision_);
    }
    return {};
}

void Program::setEndButton(EndButton button) {
    if (endButton_ == button) return;
    if (button == EndButton::End) stopEndedAt_ = platform_.reactionSeconds();
    endButton_ = button;
    platform_.captionChanged(Caption::Command_End);
}

// What one render says (a box read as 0, where its file goes, the file written or not)
// is told together: the message line is cleared when the render is asked for.
void Program::message(const std::string& text) {
    sizeRefusalShown_ = false;
    if (renderDepth_ > 0)
        platform_.addMessage(text);
    else
        platform_.showMessage(text);
}

void Program::clearMessage() {
    sizeRefusalShown_ = false;
    platform_.clearMessage();
}

void Program::show(Readout readout, const std::string& text) {
    static constexpr Box kBoxOf[] = {Box::Tpicture, Box::Txp1,     Box::Typ1,     Box::Txp2,
                                     Box::Typ2,     Box::TAmpl,    Box::Txcenter, Box::Tycenter,
                                     Box::Tcountmax, Box::TY,      Box::TTime};
    setText(kBoxOf[static_cast<int>(readout)], text);
}

void Program::rowStarting() {
    if (!ending_) platform_.pumpEvents(PumpPoint::RowStart);
}

// While a deep render counts its rows the window events run (Stop among them), but a
// script's actions queued for a row's start wait for the rows to be drawn.
void Program::rowCounted() {
    if (!ending_) platform_.pumpEvents(PumpPoint::RowCounted);
}

const WindowGeometry& Program::window(Window which) const {
    return which == Window::Form1 ? form1_ : form2_;
}

WindowGeometry& Program::window(Window which) { return which == Window::Form1 ? form1_ : form2_; }

void Program::moveWindow(Window which, float top, float left) {
    WindowGeometry& geometry = window(which);
    geometry.Top = top;
    geometry.Left = left;
    platform_.windowChanged(which);
}

void Program::placePanelBesideDisplay() { moveWindow(Window::Form1, 0, form2_.Width); }

bool Program::tooDeepToStartRender() {
    if (renderDepth_ < kMaxNestedRenders) return false;
    message("Render refused: " + std::to_string(kMaxNestedRenders) +
            " renders are already running, each started while the one before was drawing; "
            "let one finish or stop it first.");
    return true;
}

// Runs one render to its end. Renders nest when one is started from another's event
// pump; the program ends, when asked to during a render, once the outermost has ended.
void Program::runRender() {
    ++renderDepth_;
    if (std::optional<Refusal> refusal = pictureRefusal(state_.picture)) {
        message(refusal->reason);
        setEndButton(EndButton::End);
    } else {
        capPicture(state_);
        GETscreen();
        const RenderRequest request = readRequest();
        RenderContext context{state_, *this, surface_, *this, file_, pipeline_};
        Main(context, request);
    }
    --renderDepth_;
    platform_.renderEnded();
    if (renderDepth_ == 0) zoomJoinedNotches();
    if (ending_ && renderDepth_ == 0) platform_.endProgram();
}

RenderRequest Program::readRequest() {
    RenderRequest request;
    request.xp1 = readBox(Box::Txp1);
    request.yp1 = readBox(Box::Typ1);
    request.xp2 = readBox(Box::Txp2);
    request.yp2 = readBox(Box::Typ2);
    request.amplification = readAmplification();
    request.xcenter = readBox(Box::Txcenter);
    request.ycenter = readBox(Box::Tycenter);
    request.deep = deepPrecision_;
    request.xcenterText = boxText(Box::Txcenter);
    request.ycenterText = boxText(Box::Tycenter);
    request.file = {boxText(Box::Tdirname), boxText(Box::Tflname), state_.fileio};
    return request;
}

Amplification Program::readAmplification() {
    // Deep precision draws amplifications beyond the doubles' range too.
    if (deepPrecision_)
        if (std::optional<Amplification> wide = Amplification::beyondDoubles(boxText(Box::TAmpl)))
            return *std::move(wide);
    return readBox(Box::TAmpl);
}

double Program::readBox(Box box) {
    const std::string& text = boxText(box);
    const NumberReading reading = readNumberChecked(text);
    if (reading.kind != NumberReading::Number && !text.empty())
        message(std::string(boxLabel(box)) + " \"" + text + "\" " +
                (reading.kind == NumberReading::NoNumber
                     ? "holds no number"
                     : "is beyond the range of numbers the program can draw") +
                ", so it is read as 0.");
    return reading.value;
}

void Program::endTheProgram() {
    ending_ = true;
    if (renderDepth_ > 0) {
        state_.stopflag = 1;  // every running render stops after its row
        return;
    }
    platform_.endProgram();
}

void Program::closeWindow() {
    if (!ending_) endTheProgram();
}

void Program::stopRunningRender() {
    if (renderDepth_ > 0) state_.stopflag = 1;
}

}  // namespace quorvane
