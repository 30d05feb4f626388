#pragma once
// What the render needs from the windows and from the operating system. The windows'
// logic (and through it the desktop or the headless platform) implements these; the
// engine itself knows no toolkit.

#include <string>

namespace quorvane {

struct ProgramState;

// The text boxes of the control panel, in the order the program lists them.
enum class Box {
    Tpicture, Tsize, TAmpl, Tcountmax, TY, Txp1, Typ1, Txp2, Typ2, TTime, Txcenter,
    Tycenter, Tdirname, Tflname
};
inline constexpr int kBoxCount = 14;

// The control panel as the render sees it.
class PanelTexts {
public:
    virtual ~PanelTexts() = default;
    virtual std::string text(Box box) const = 0;
    // Writing a text that differs from the current one runs the box's change handler
    // before this returns, exactly as typing does.
    virtual void setText(Box box, const std::string& text) = 0;
    virtual std::string fileSwitchCaption() const = 0;  // LFIO: "Yes" or "No"
    virtual void setEndCaption(const std::string& caption) = 0;
    // A line for the user: something was refused or could not be saved, and why.
    virtual void message(const std::string& text) = 0;
};

// Lets the pending window events run once, then returns. The render runs it at the start
// of every row and says when a row has been drawn.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void pumpEvents() = 0;
    virtual void rowDrawn() {}
};

// Seconds since midnight, single precision.
class Clock {
public:
    virtual ~Clock() = default;
    virtual float secondsSinceMidnight() = 0;
};

// The display window's sizing step, run by the render before it reads the surface.
class ScreenSizer {
public:
    virtual ~ScreenSizer() = default;
    virtual void GETscreen() = 0;
};

// The picture file of a render: opened and headed at the start, fed one row of drawn
// colours at a time, closed at the end.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    // Composes the path and, when saving is on, opens the file and writes its header.
    // Returns whether this render writes a file.
    virtual bool BinaryFile_Init(ProgramState& state, PanelTexts& panel) = 0;
    // Appends one finished row: `count` pixels in 0x00BBGGRR, left to right, the last
    // one being the row's last column.
    virtual void appendRow(ProgramState& state, const unsigned* colours, int count,
                           PanelTexts& panel) = 0;
    virtual void close(ProgramState& state, PanelTexts& panel) = 0;
};

}  // namespace quorvane
