// One new entry of the PC recording schedule (dialog 167): start, length,
// source and channel, once or weekly. OK reserves its week ranges, appends
// it, saves the schedule file and adds its row to the schedule page's PC
// task list.
#pragma once

#include "dialogs/dialogs_base.h"
#include "platform/ui/window.h"
#include "dialogs/pc_schedule_link.h"
#include "platform/ui/timers.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;

class TZ_UI_TaskDialog : public TZ_UI_ModalDialog {
 public:
  static constexpr UINT_PTR kCloseTimer = 1;
  static constexpr UINT kCloseMs = 300;

  // pcList: the schedule page's PC task list the new row goes to (may be null).
  explicit TZ_UI_TaskDialog(QWidget* parent = nullptr, QTreeWidget* pcList = nullptr);
  ~TZ_UI_TaskDialog() override;

  BOOL OnInitDialog();
  int DoModal();
  void OnOK();
  // Enables the controls that the radios and the source allow.
  void UpdateDialogControls();

  int m_nMode = 0;
  std::uint32_t m_dwWeekDays = 0;
  int m_nAfterRecording = 0;
  // The entry added by the last successful OK.
  PcScheduleEntry m_entry;

 private:
  void Refuse(const char* key, const wchar_t* caption);
  // Hours or minutes: the typed number when in range, else the selection.
  static int ReadLength(QComboBox* box, int max);

  QTreeWidget* pcList_;
  HWND hwnd_ = nullptr;
  bool initialised_ = false;
  bool closing_ = false;
  QRadioButton* once_ = nullptr;
  QRadioButton* weekly_ = nullptr;
  QCheckBox* days_[7] = {};
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QComboBox* hours_ = nullptr;
  QComboBox* minutes_ = nullptr;
  QComboBox* source_ = nullptr;
  QComboBox* channel_ = nullptr;
};
