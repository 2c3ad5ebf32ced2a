// The entry of the trend page's module, which the main window loads when the
// page is first shown: until then neither the page nor its plotting library
// costs the program anything.
#include <QtGlobal>

#include "pages/trend/trend_page.h"

extern "C" Q_DECL_EXPORT QWidget* orvellCreateTrendPage(QWidget* pageArea,
                                                         const orvell::TrendHistory* history) {
    return new CPageTrend(pageArea, *history);
}
