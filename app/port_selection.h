#pragma once

class CnComm;
class ComboBox;
class QWidget;

namespace orvell {
struct OperatingState;
}

// The group "启动设置" of the main window: the port probe that fills the port
// list when it drops down, and the open button that (re)opens the chosen port
// and applies the chosen baud rate and parity.
class PortSelection {
  public:
    PortSelection(QWidget* owner, ComboBox& portList, ComboBox& baudList, ComboBox& parityList,
                  CnComm& comm, orvell::OperatingState& state);

    void onDropDown();
    void onOpenClicked();

  private:
    QWidget* owner_;
    ComboBox& portList_;
    ComboBox& baudList_;
    ComboBox& parityList_;
    CnComm& comm_;
    orvell::OperatingState& state_;
};
