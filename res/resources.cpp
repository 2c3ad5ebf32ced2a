#include "res/resources.h"

#include <array>
#include <cstdlib>

#include <QtGlobal>

#include "res/resource.h"
#include "win/picture_file.h"

// Outside any namespace, as Q_INIT_RESOURCE requires. The resources live in a
// static library, so they are registered by hand before their first use.
static void registerResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(orvell);
        return true;
    }();
    (void)registered;
}

namespace res {
namespace {

using C = ControlTemplate;
using K = ControlKind;

// A static text that labels the control `labelled`, which takes its text as its name.
constexpr C label(const char* text, DialogRect rect, int labelled) {
    return C{kNoControlId, K::StaticText, text, rect, kStyleNone, labelled};
}

// A control without text or label, named `name` for assistive tools.
constexpr C named(const char* name, C control) {
    control.name = name;
    return control;
}

constexpr const char* kBannerPath = ":/bitmaps/137.bmp";
// The window's icon: taskbars show it at 48 pixels at most; the desktop entry
// has the full 256 (icons/128.png, installed beside it).
constexpr const char* kIconPath = ":/icons/128-48.png";

// The function tree's frame and horizontal scroll bar.
constexpr std::uint32_t kTreeStyle = kStyleBorder | kStyleHScroll;

// Main window. Its caption holds twelve blanks between the two halves.
constexpr std::array kMainWindowControls{
    C{kNoControlId, K::GroupBox, "启动设置", {358, 7, 123, 106}},
    named("压力变送器调试", C{kNoControlId, K::Picture, kBannerPath, {8, 7, 343, 106}}),
    named("功能菜单",
          C{main_window::kFunctionTree, K::TreeView, "", {7, 115, 94, 205}, kTreeStyle}),
    named("功能页面", C{main_window::kPageArea, K::TabFrame, "", {103, 115, 378, 205}}),
    C{main_window::kPortList, K::ComboBox, "", {386, 20, 41, 100}},
    label("端口号", {436, 22, 32, 8}, main_window::kPortList),
    C{main_window::kBaudList, K::ComboBox, "", {386, 42, 41, 100}},
    label("波特率", {435, 43, 32, 8}, main_window::kBaudList),
    C{main_window::kParityList, K::ComboBox, "", {386, 64, 41, 100}},
    label("校验位", {435, 66, 32, 8}, main_window::kParityList),
    C{main_window::kOpenButton, K::PushButton, "打开", {401, 84, 43, 24}},
};

constexpr const char* kCommNote =
    "1、出厂默认9600无校验8数据位1停止位。\n"
    "2、点击下面的“搜索”按钮，将从地址1到247轮询当前modbus总线上连接的仪表，所有仪表地址罗列在“当前"
    "modbus地址”下拉菜单中。\n"
    "3、可对搜索到的每个仪表地址进行地址和通信参数的设置，注意地址不要重复。";

constexpr std::array kPageComControls{
    C{kNoControlId, K::GroupBox, "modbus通信参数", {42, 133, 347, 66}},
    C{page_com::kParityList, K::ComboBox, "", {102, 149, 48, 30}},
    label("校验位", {159, 151, 32, 8}, page_com::kParityList),
    C{page_com::kBaudList, K::ComboBox, "", {102, 175, 48, 30}},
    label("波特率", {159, 180, 32, 8}, page_com::kBaudList),
    C{page_com::kSearchButton, K::PushButton, "搜索", {98, 99, 59, 20}},
    C{page_com::kAddressList, K::ComboBox, "", {164, 71, 56, 30}},
    C{page_com::kAbortButton, K::PushButton, "中止", {166, 99, 59, 20}},
    label("当前modbus地址", {100, 73, 62, 9}, page_com::kAddressList),
    C{page_com::kReadButton, K::PushButton, "读取", {207, 159, 50, 23}},
    C{page_com::kWriteButton, K::PushButton, "写入", {269, 159, 50, 23}},
    C{page_com::kNewAddressEdit, K::EditBox, "", {282, 71, 47, 14}, kStyleBorder},
    label("修改为", {250, 73, 31, 9}, page_com::kNewAddressEdit),
    C{page_com::kModifyButton, K::PushButton, "修改", {260, 99, 59, 20}},
    C{kNoControlId, K::GroupBox, "modbus地址设置", {42, 57, 347, 69}},
    named("搜索进度",
          C{page_com::kSearchProgress, K::ProgressBar, "", {42, 205, 348, 14}, kStyleBorder}),
    C{kNoControlId, K::StaticText, kCommNote, {34, 16, 383, 33}},
};

constexpr std::array kPageConfigControls{
    C{kNoControlId, K::GroupBox, "状态监控", {131, 55, 171, 101}},
    label("从站地址：", {155, 81, 48, 8}, page_config::kSlaveList),
    C{page_config::kSlaveList, K::ComboBox, "", {203, 79, 57, 30}},
    label("主变量值：", {155, 98, 46, 8}, page_config::kPrimaryValueEdit),
    C{page_config::kPrimaryValueEdit, K::EditBox, "", {203, 97, 58, 14}, kStyleBorder},
    C{page_config::kStartButton, K::PushButton, "启动", {161, 124, 50, 23}},
    C{page_config::kStopButton, K::PushButton, "停止", {223, 124, 50, 23}},
};

constexpr std::array kPageExConfControls{
    named("总线采集", C{page_ex_conf::kBusList, K::ListView, "", {0, 0, 437, 219}, kStyleBorder}),
};

const std::array kTemplates{
    DialogTemplate{kIddMainWindow,
                   "压力变送器Modbus调试软件            ——质量就是生命，稳定压倒一切！", 488, 327,
                   "MS Shell Dlg", 9, kMainWindowControls},
    DialogTemplate{kIddPageCom, "", 544, 306, "MS Shell Dlg", 8, kPageComControls},
    DialogTemplate{kIddPageConfig, "", 562, 321, "MS Shell Dlg", 8, kPageConfigControls},
    DialogTemplate{kIddPageExConf, "", 580, 347, "MS Shell Dlg", 8, kPageExConfControls},
};

}  // namespace

const DialogTemplate& dialogTemplate(int id) {
    registerResources();
    for (const DialogTemplate& candidate : kTemplates) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    qFatal("no dialog template %d", id);
    std::abort();  // qFatal has ended the program already
}

QIcon mainIcon() {
    registerResources();
    return QIcon(readPicture(QString::fromUtf8(kIconPath)));
}

}  // namespace res
