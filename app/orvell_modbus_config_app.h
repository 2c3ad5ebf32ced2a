#pragma once

// The application: it runs the main window modally and ends when the window
// closes. The application title is the executable's name, "OrvellModbusConfig";
// message boxes without a caption of their own show it.
class COrvellModbusConfigApp {
  public:
    // Makes the main window, runs it until Enter, Esc, the close box, SIGTERM
    // or SIGINT ends it, and returns false: no message loop follows, the
    // program ends.
    bool InitInstance();
};
