#pragma once

// Resource and control ids. Code, tests and templates speak of the same numbers.
namespace res {

constexpr int kIddMainWindow = 102;
constexpr int kIddPageCom = 130;
constexpr int kIddPageConfig = 132;
constexpr int kIddPageExConf = 133;

constexpr int kIdrMainIcon = 128;
constexpr int kIdbBanner = 137;

// Main window, template 102.
namespace main_window {
constexpr int kFunctionTree = 1000;
constexpr int kPageArea = 1002;
constexpr int kPortList = 1006;
constexpr int kOpenButton = 1008;
constexpr int kParityList = 1010;
constexpr int kBaudList = 1011;
}  // namespace main_window

// Communication settings page, template 130.
namespace page_com {
constexpr int kSearchButton = 1003;
constexpr int kAddressList = 1004;
constexpr int kAbortButton = 1005;
constexpr int kParityList = 1007;
constexpr int kBaudList = 1009;
constexpr int kReadButton = 1010;
constexpr int kWriteButton = 1011;
constexpr int kNewAddressEdit = 1012;
constexpr int kModifyButton = 1037;
constexpr int kSearchProgress = 1051;
}  // namespace page_com

// Measurement parameters page, template 132.
namespace page_config {
constexpr int kPrimaryValueEdit = 1020;
constexpr int kStartButton = 1023;
constexpr int kStopButton = 1024;
constexpr int kSlaveList = 1026;
}  // namespace page_config

// Bus acquisition page, template 133.
namespace page_ex_conf {
constexpr int kBusList = 1027;
}  // namespace page_ex_conf

}  // namespace res
