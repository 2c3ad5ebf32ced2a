#include "app/display_session.h"

namespace orvell {

// A program started in a Windows session always finds the session's desktop.
const bool kSessionAlwaysHasDisplay = true;
const char* const kDisplayAdvice = "; run it on the desktop of a signed-in user";

}  // namespace orvell
