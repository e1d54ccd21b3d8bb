// The plain accent spinner the login pane shows while a login runs.
#pragma once

#include <QTimer>
#include <QWidget>

class TZ_UI_ConnectingSpinner : public QWidget {
 public:
  explicit TZ_UI_ConnectingSpinner(QWidget* parent);
  // Shows and turns it, or stops and hides it.
  void Run(bool on);
  bool Running() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QTimer timer_;
  int step_ = 0;  // 12 steps a turn
};
