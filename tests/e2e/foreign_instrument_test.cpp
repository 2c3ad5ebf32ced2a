// The window monitoring an instrument this project did not write: pymodbus's RTU server on a
// pseudo-terminal (tests/support/pymodbus_rtu_device.py), which does not know the temperature
// query and, framing requests by their length, loses the poll that follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QLineEdit>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_config.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// With the shipped timing, the monitor sends once a second: the first three temperature
// queries cost three polls, which once emptied the value. It is shown, and never emptied, for
// ten seconds from its first showing.
TEST(ForeignInstrument, PymodbusValueStaysShownWhileItAnswers) {
    ToolOnBus tool({}, orvell::Timing{});
    const fs::path link = tool.folder().ports() / "COM2";
    ChildProcess device({"/usr/bin/python3", ORVELL_PYMODBUS_DEVICE, link.string(), "1", "123.5"},
                        tool.folder().root() / "device.out", tool.folder().root() / "device.err");
    ASSERT_TRUE(waitFor([&] { return fs::exists(link); }, 30s));
    ASSERT_TRUE(tool.openPort("COM2"));
    CPageConfig& config = tool.window().pageConfig();
    tool.selectPage("测量参数");
    tool.click(config, res::page_config::kStartButton);
    ASSERT_TRUE(waitFor([&] { return config.primaryValue().text() == "123.500"; }));

    int emptied = 0;
    QObject context;
    QObject::connect(&config.primaryValue(), &QLineEdit::textChanged, &context,
                     [&](const QString& text) { emptied += text.isEmpty() ? 1 : 0; });
    const std::size_t sentBefore = tool.requests().size();
    serveFor(10s);
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(config.primaryValue().text(), "123.500");
    // The simulated bus beside it hears nothing of COM2.
    EXPECT_EQ(tool.requests().size(), sentBefore);
}

}  // namespace
}  // namespace e2e
