#pragma once

// What the system says of the display the window goes on.
namespace orvell {

// True where a session always has its display (the Windows desktop), so that
// there is nothing to check before starting.
extern const bool kSessionAlwaysHasDisplay;

// What the operator can do after a start without a display.
extern const char* const kDisplayAdvice;

}  // namespace orvell
