#pragma once
// What the windows' logic needs from a windowing system. The desktop program implements
// it with real windows; quorvane-batch with virtual ones. Everything else, every handler
// and every rule, lives in the logic, so both programs behave alike.

#include <optional>
#include <string>

namespace quorvane {

// The text boxes of the control panel, in the order the program lists them.
enum class Box {
    Tpicture, Tsize, TAmpl, Tcountmax, TY, Txp1, Typ1, Txp2, Typ2, TTime, Txcenter,
    Tycenter, Tdirname, Tflname
};
inline constexpr int kBoxCount = 14;

enum class Window { Form1, Form2 };

// The buttons and the switch of the control panel, after its text boxes.
enum class Caption { Command_Start, Command_End, LFIO, LDeep };

// Where the event pump is run from: only the pump at the start of a render row lets a
// script's queued actions run (not the pump after each row a deep render counts before
// drawing).
enum class PumpPoint { RowStart, WindowShown, RowCounted };

class Platform {
public:
    virtual ~Platform() = default;
    // A window's position, size or visibility was changed by the program: apply it.
    virtual void windowChanged(Window window) = 0;
    // The program changed a text or a caption: show it.
    virtual void textChanged(Box box) = 0;
    virtual void captionChanged(Caption caption) = 0;
    // Whether the window system can hold the image of a display of width x height pixels.
    // Asked before a size is applied, while the surface for it is already held, so that a
    // size the memory cannot hold is refused instead of shown broken.
    virtual bool canShowDisplay(int /*width*/, int /*height*/) { return true; }
    // Let the pending window events run once, then return.
    virtual void pumpEvents(PumpPoint point) = 0;
    // A render has drawn one more row.
    virtual void rowDrawn() {}
    // A render has returned; others may still run around it (see Program::rendering).
    virtual void renderEnded() {}
    virtual float secondsSinceMidnight() = 0;
    // Seconds on a steady clock, to tell how soon after a change the user acted; nothing
    // where no person acts (a script's actions follow one another at no human pace).
    virtual std::optional<double> reactionSeconds() { return std::nullopt; }
    // Tell the user something was refused or could not be done.
    virtual void showMessage(const std::string& text) = 0;
    // Tell the user one more thing about the render under way, after what was said about
    // it so far (where the screen shows one message at a time, the last would hide the
    // rest); by default the same as showMessage.
    virtual void addMessage(const std::string& text) { showMessage(text); }
    // A new request begins: what was said about the last one no longer applies.
    virtual void clearMessage() {}
    // End the program; no render is running when this is called.
    virtual void endProgram() = 0;
};

}  // namespace quorvane
