// The box's warning that one of its recording tasks is about to start
// (dialog 203): cancel the recording and keep watching, or let it run and
// log out. Unanswered for 40 seconds, it lets the recording run.
#pragma once

#include <optional>

#include "dialogs/box_rec_records.h"
#include "dialogs/dialogs_base.h"
#include "platform/ui/window.h"
#include "platform/ui/timers.h"

class TZ_UI_BoxRecord_Warn : public TZ_UI_ModalDialog {
 public:
  static constexpr UINT_PTR kAnswerTimer = 0x8966;
  static constexpr UINT kAnswerMs = 40000;
  // The pause between answering 2 and logging out.
  static constexpr UINT_PTR kLogoutTimer = 0x8967;
  static constexpr UINT kLogoutMs = 1000;

  explicit TZ_UI_BoxRecord_Warn(QWidget* parent);
  ~TZ_UI_BoxRecord_Warn() override;

  BOOL OnInitDialog();
  int DoModal();
  // Button 1: answer 1, stay logged in.
  void OnCancelRecording();
  // Button 2, Escape, closing, or the answer timer: answer 2, then log out.
  void OnKeepRecording();
  void OnTimer(UINT_PTR id);

  // The task the warning carries (an owned copy); none for a short body.
  std::optional<BoxRecTask> m_pTask;
  UINT_PTR m_nTimerId = 0;

 protected:
  void reject() override { OnKeepRecording(); }

 private:
  void SetTexts();
  void ShowTask();
  void Answer(std::uint32_t answer);
  void KillTimers();

  HWND hwnd_ = nullptr;
  bool initialised_ = false;
  bool answered_ = false;
};
