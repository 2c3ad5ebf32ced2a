#pragma once

#include <QString>

namespace orvell {

// The items of the function tree, as the main window inserts them.
constexpr const char* kItemDebugMenu = "调试菜单";         // root
constexpr const char* kItemCommSettings = "通信设置";      // under the root
constexpr const char* kItemModbusSettings = "modbus设置";  // under "通信设置"
constexpr const char* kItemUserFunctions = "用户功能";     // under the root
constexpr const char* kItemMeasurement = "测量参数";       // under "用户功能"
constexpr const char* kItemBusAcquisition = "总线采集";    // under "用户功能"
constexpr const char* kItemTrend = "趋势记录";             // under "用户功能", last

// The page a function tree item chooses. The root item chooses none: it shows
// the communication settings page without hiding the others.
enum class PageChoice { None, CommSettings, MeasurementParams, BusAcquisition, Trend };

// Items are told apart by their whole text, compared exactly.
PageChoice pageForTreeItem(const QString& text);

}  // namespace orvell
