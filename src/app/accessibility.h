#pragma once
// What assistive tools (a screen reader, any AT-SPI client) read of the control panel:
// every control's name, its description (what its tool tip says) and, for the two
// switches, a role that says they are pressed like buttons.

namespace quorvane {

class ControlPanelWindow;

// Gives every control of the panel its accessible name and description.
void nameControlsForAssistiveTools(ControlPanelWindow& panel);

// Lets assistive tools see the switches (LFIO, LDeep) as buttons they can press; once per
// application, before the panel is shown.
void installSwitchAccessibility();

}  // namespace quorvane
