// The box recording task editor (dialog 239): a new task or one of the
// box's tasks, checked and built into the 86-byte record the schedule page
// sends. It asks the box for its task table when it opens.
#pragma once

#include <functional>
#include <optional>

#include "dialogs/box_rec_records.h"
#include "dialogs/dialogs_base.h"
#include "platform/ui/window.h"

struct TZ_UI_BoxBody;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class TZ_UI_TextStatic;
class TZ_UI_TextStatic2;

class CTaskSet : public TZ_UI_ModalDialog {
 public:
  // The box's current hour and minute as the schedule page's ticking clock
  // shows them; without one the editor takes its reference clock's.
  using BoxClockReader = std::function<std::optional<BoxDateTime>()>;
  explicit CTaskSet(QWidget* parent = nullptr, BoxClockReader boxClock = {});
  // A once task starts later than the box's clock plus this many minutes.
  static constexpr int kMinutesAhead = 4;
  ~CTaskSet() override;

  // Builds the window's contents; DoModal runs it first (tests may call it).
  BOOL OnInitDialog();
  // Save (button 1128, and the Enter key): IDOK when every check passes.
  void OnAddTask();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  int DoModal();

  BoxRecTask m_task{};
  int m_bEditMode = 0;
  BoxDateTime m_boxClock;
  int m_nDuration = 0;
  int m_nAvailableMB = 0;
  int m_nChannelInput = 1;
  BoxDateTime m_weekdayDate;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void SetTexts();
  void ShowModeControls();
  void OnSourceChanged();
  void OnStorageChanged();
  void OnDateChanged();
  void ShowWeekday();
  void UpdateRequiredSpace();
  void RequestBoxInfo();
  void OnBoxInfoReceived(const TZ_UI_BoxBody* body);
  void OnBoxInfoFailed();
  void EndWait();
  void Refuse(const char* key, UINT icon = 0);
  void FillStorages();
  void SetPickers(const BoxDateTime& t);
  BoxDateTime PickedStart() const;
  void BuildTimes(const BoxDateTime& start);
  int SelectedSourceIndex() const;
  int QualityByte() const;

  BoxClockReader boxClock_;
  bool initialised_ = false;
  bool waiting_ = false;
  HWND hwnd_ = nullptr;
  int labelFreeMB_ = 0;      // the number behind label 50035
  int labelRequiredMB_ = 0;  // the number behind label 50030

  QComboBox* mode_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QDateEdit* date_ = nullptr;
  TZ_UI_TextStatic2* weekday_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QCheckBox* days_[7] = {};
  QRadioButton* day_[7] = {};
  QButtonGroup* dayGroup_ = nullptr;
  QLineEdit* duration_ = nullptr;
  QSpinBox* upDown_ = nullptr;
  QComboBox* channel_ = nullptr;
  QComboBox* quality_ = nullptr;
  QLabel* required_ = nullptr;
  TZ_UI_TextStatic* hidden_ = nullptr;
  QComboBox* storage_ = nullptr;
  QLabel* free_ = nullptr;
  QComboBox* source_ = nullptr;
  QLineEdit* channelInput_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QFont* bigFont_ = nullptr;
  QFont* smallFont_ = nullptr;
};
