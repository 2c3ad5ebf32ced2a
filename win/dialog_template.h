#pragma once

#include <cstdint>
#include <span>

// A dialog template as data: the dialog's size and font, and for each control
// its id, kind, text, position and size in dialog units, style, and what
// names it for assistive tools (screen readers, desktop automation). Dialog
// units scale with the template font (see dialog_units.h), so a template keeps
// its proportions whatever the font's pixel size.

// The id of a control that code never looks up (labels, group boxes, pictures).
constexpr int kNoControlId = -1;

enum class ControlKind : std::uint8_t {
    GroupBox,
    StaticText,
    Picture,  // text: the Qt resource path of the bitmap (bmp or png)
    PushButton,
    ComboBox,  // editable drop-down list; the height is that of the dropped list
    EditBox,
    TreeView,
    TabFrame,  // a tab control used only as a frame: no tabs
    ProgressBar,
    ListView,  // report view
};

// Style bits that change how a control looks.
enum ControlStyle : std::uint32_t {
    kStyleNone = 0,
    kStyleBorder = 1u << 0,   // a frame around the control
    kStyleHScroll = 1u << 1,  // a horizontal scroll bar when the contents are wider
};

struct DialogRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct ControlTemplate {
    int id = kNoControlId;
    ControlKind kind = ControlKind::StaticText;
    const char* text = "";  // UTF-8
    DialogRect rect;
    std::uint32_t style = kStyleNone;
    // A static text that labels another control: that control's id. The
    // label's text, without a closing colon, is then the control's name.
    int labelFor = kNoControlId;
    // The name of a control that shows no text and has no label (a tree, a
    // list, a picture), UTF-8. Other controls are named by their own text.
    const char* name = "";
};

struct DialogTemplate {
    int id = 0;
    const char* caption = "";  // UTF-8; pages have none
    int cx = 0;                // client size in dialog units
    int cy = 0;
    const char* fontFamily = "MS Shell Dlg";
    int fontPointSize = 8;
    std::span<const ControlTemplate> controls;
};
