// The three pages as built from their templates, before the main window
// fills them.
#include <gtest/gtest.h>

#include <QProgressBar>

#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "serial/cn_comm.h"
#include "state/operating_state.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/list_view.h"

namespace {

// The order of the members matters: the pages use state, comm and pageArea, and config takes the
// address list of com, so each is built after what it needs. Destruction runs the other way: the
// pages leave pageArea before it goes, so it does not try to delete them.
class PagesTest : public ::testing::Test {
  protected:
    orvell::OperatingState state;
    CnComm comm;
    QWidget pageArea;
    CPageCOM com{&pageArea, state, comm};
    CPageConfig config{&pageArea, state, com.addressList()};
    CPageExConf exConf{&pageArea};
};

TEST_F(PagesTest, PagesStartHiddenAtTheTopLeftOfTheirArea) {
    for (const QWidget* page : std::initializer_list<const QWidget*>{&com, &config, &exConf}) {
        EXPECT_EQ(page->parentWidget(), &pageArea);
        // isHidden asks the page itself; isVisible would be false here in any case, as pageArea is
        // not shown.
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(page->pos(), QPoint(0, 0));
    }
}

// Each named control is the control of its id.
TEST_F(PagesTest, BoundControlsAreTheControlsOfTheirIds) {
    using namespace res;
    // Left is the control the page's accessor returns, right the one looked up by id. Addresses
    // are compared, so a different control of the same kind fails.
    const std::pair<const QWidget*, const QWidget*> bindings[] = {
        {&com.parityList(), dialogItem(com, page_com::kParityList)},
        {&com.baudList(), dialogItem(com, page_com::kBaudList)},
        {&com.addressList(), dialogItem(com, page_com::kAddressList)},
        {&com.searchProgress(), dialogItem(com, page_com::kSearchProgress)},
        {&config.slaveList(), dialogItem(config, page_config::kSlaveList)},
        {&exConf.busList(), dialogItem(exConf, page_ex_conf::kBusList)},
    };
    for (const auto& [named, byId] : bindings) {
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(named, byId);
    }
}

// The range fits the whole percentage that a search step reports.
TEST_F(PagesTest, SearchProgressRunsFrom0To100AndStartsAt0) {
    EXPECT_EQ(com.searchProgress().minimum(), 0);
    EXPECT_EQ(com.searchProgress().maximum(), 100);
    EXPECT_EQ(com.searchProgress().value(), 0);
}

}  // namespace
