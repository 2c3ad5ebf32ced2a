#pragma once

#include <QGroupBox>

// A group box as the dialogs draw it: an etched frame whose top line runs
// through the middle of the title, which sits near the left end. To the mouse
// only decoration: it lies behind the controls it surrounds and lets clicks
// through. Assistive tools see a group named by its title, as Qt's group box
// presents itself.
class GroupBox final : public QGroupBox {
    Q_OBJECT
  public:
    GroupBox(const QString& title, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
