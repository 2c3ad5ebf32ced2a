#pragma once

#include <QWidget>

// A group box as the dialogs draw it: an etched frame whose top line runs
// through the middle of the title, which sits near the left end. Only
// decoration: it lies behind the controls it surrounds and lets clicks through.
class GroupBox final : public QWidget {
    Q_OBJECT
  public:
    GroupBox(const QString& title, QWidget* parent);

    const QString& title() const { return title_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
};
