// The Schedule page of the settings sheet (template 3004): the box's
// recording tasks, read each time the page becomes active and listed by
// start; add, edit and delete through the task editor; the box's clock and
// time zone. Its PC mode (the PC schedule) stays hidden.
#pragma once

#include <QFont>

#include <atomic>
#include <string>

#include "dialogs/box_rec_records.h"
#include "dialogs/settings_page.h"

struct TZ_UI_BoxBody;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class TZ_UI_TextStatic2;

// Fills the combo with the zone texts of a UI language, keeping its chosen
// index (an unknown language leaves it empty).
void FillTimeZoneCombo(int language, QComboBox* combo);

// The PC schedule entry dialog's window while it is open.
extern std::atomic<HWND> g_hTaskDialog;

class TZ_UI_Schedule_Page : public TZ_UI_SettingsPage {
 public:
  static constexpr UINT_PTR kClockTimer = 1;
  TZ_UI_Schedule_Page();
  ~TZ_UI_Schedule_Page() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnApply() override;
  void OnOK() override;
  virtual void SetTexts();
  // The sheet gives the page its tab title from a text key.
  void SetTitleKey(const char* key);

  void OnCommand(int id);
  // The box's time as the page's ticking clock shows it.
  BoxDateTime BoxClockNow() const;

  BoxRecTask m_pendingTask{};
  UINT_PTR m_nClockTimer = 0;

  QTreeWidget* m_boxList = nullptr;
  QTreeWidget* m_pcList = nullptr;

 protected:
  LRESULT OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void EnterBoxMode();
  void EnterPcMode();
  void RequestBoxInfo();
  // The wait for the box's table: the base's wait (controls and the
  // sheet's buttons off) with the wait cursor.
  void EndBlockWait();
  void OnRecordingInfo(const TZ_UI_BoxBody* body);
  void FillTaskList();
  void SelectRowsWithId(int id, bool firstOnly);
  void RenumberRows(int count);
  int SelectedTaskId() const;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnRemoveAll();
  void OnSetClock();
  void OnZoneChosen(int index);
  void OnStorageChosen();
  void OnClockTick();
  void OnTaskAdded(int id);
  void OnTaskDeleted(int id);
  void OnTaskModified();
  void SendTask(std::uint32_t type);
  // The boxes the page shows without an owner.
  int UnownedMessage(const char* key, UINT type);
  void SetPickers(const BoxDateTime& t);

  bool waiting_ = false;
  QFont m_fontTitle;
  TZ_UI_TextStatic2* title_ = nullptr;
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QComboBox* zones_ = nullptr;
  QComboBox* storages_ = nullptr;
  QLabel* storageSpace_ = nullptr;
  QRadioButton* pcMode_ = nullptr;
  QRadioButton* boxMode_ = nullptr;
};
