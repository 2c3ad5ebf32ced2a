#pragma once

class CnComm;
class ComboBox;
class QWidget;

namespace orvell {
struct OperatingState;
}

// The group "启动设置" of the main window: the port probe that fills the port
// list when it drops down, the open button that (re)opens the chosen port and
// applies the chosen baud rate and parity, and the word that the open port's
// line has gone.
class PortSelection {
  public:
    PortSelection(QWidget* owner, ComboBox& portList, ComboBox& baudList, ComboBox& parityList,
                  CnComm& comm, orvell::OperatingState& state);

    void onDropDown();
    void onOpenClicked();
    // The line-lost notification of port `notifiedPort`: says so, in a box
    // like the open button's, while that port's line is still the one lost
    // (the port may have been opened again since).
    void onLineLost(int notifiedPort);

  private:
    QWidget* owner_;
    ComboBox& portList_;
    ComboBox& baudList_;
    ComboBox& parityList_;
    CnComm& comm_;
    orvell::OperatingState& state_;
};
