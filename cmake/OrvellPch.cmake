# Precompiled headers: the headers that every file of a kind includes are parsed
# once per build instead of once per file. Qt Widgets for the window layer, the
# pages, the application and the widget tests; GoogleTest for every test.
# A target takes a header built for targets with the same compile options
# (target_precompile_headers(... REUSE_FROM ...)).
set(ORVELL_PCH_STD <algorithm> <array> <atomic> <chrono> <cstdint> <functional> <optional>
    <string> <vector>)
set(ORVELL_PCH_QT ${ORVELL_PCH_STD} <QApplication> <QComboBox> <QLineEdit> <QProgressBar>
    <QPushButton> <QString> <QTreeWidget> <QWidget>)
set(ORVELL_PCH_GTEST ${ORVELL_PCH_STD} <gmock/gmock.h> <gtest/gtest.h>)
