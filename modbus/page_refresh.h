#pragma once

namespace orvell {

// The refresh message the worker posts to a page after it has changed that
// page (the window system's user base 0x0400 plus 1, 2 and 5).
inline constexpr int kRefreshCommPage = 1025;    // communication settings page
inline constexpr int kRefreshConfigPage = 1026;  // measurement parameters page
inline constexpr int kRefreshBusPage = 1029;     // bus acquisition page

}  // namespace orvell
