#include "app/display_session.h"

namespace orvell {

// An X server or a Wayland compositor must be named in the environment.
const bool kSessionAlwaysHasDisplay = false;
const char* const kDisplayAdvice = "; run it on a desktop, or under xvfb-run";

}  // namespace orvell
