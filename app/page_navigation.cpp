#include "app/page_navigation.h"

namespace orvell {

PageChoice pageForTreeItem(const QString& text) {
    if (text == QString::fromUtf8(kItemModbusSettings) ||
        text == QString::fromUtf8(kItemCommSettings)) {
        return PageChoice::CommSettings;
    }
    if (text == QString::fromUtf8(kItemMeasurement) ||
        text == QString::fromUtf8(kItemUserFunctions)) {
        return PageChoice::MeasurementParams;
    }
    if (text == QString::fromUtf8(kItemBusAcquisition)) {
        return PageChoice::BusAcquisition;
    }
    return PageChoice::None;
}

}  // namespace orvell
