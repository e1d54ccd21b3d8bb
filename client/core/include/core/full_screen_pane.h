// The full-screen pane: a 53-pixel bar across the bottom of the screen in
// full screen. It repeats the main window's tool buttons, its pause, record
// and mute switches, its volume slider and its time-shift bar, from the same
// skin pictures and rectangles, and hands every button to the main window.
#pragma once

#include <QDialog>
#include <QFont>

#include <memory>

#include "controls/buffer_slider.h"
#include "controls/image_button.h"
#include "controls/new_slider.h"
#include "controls/switch_button.h"
#include "controls/text_static.h"
#include "core/idle_watch.h"
#include "platform/ui/window.h"

class TZ_UI_RavavPlayDlg;

// Where a seek of the time-shift bar goes in a box recording of durationMs:
// never past 15 s before its end, never before its first second.
unsigned BoxFileSeekSeconds(unsigned position, int durationMs);
// Seeks the playback of the state to position p of the bar: a local file, a
// box recording (linkDown: the link ended meanwhile, nothing is sent), or
// the time-shift store.
void SeekPlayback(unsigned p, int linkDown, QWidget* parent);

// The pane's state table: buttons 5002, 5003, 5004, 5006 (i = 2, 3, 4, 6 of
// the title buttons) in a UI state; 1 enabled, 0 disabled. The main window's
// rule with the pane's own differences.
int FullScreenButtonRule(int state, int i);

class TZ_UI_FullScreenPane : public QDialog {
 public:
  static constexpr int kFirstButton = 5000;
  static constexpr int ID_RECORD = 5007, ID_PAUSE = 5008, ID_MUTE = 5009, ID_VOLUME = 5011,
                       ID_BAR = 5015, ID_INFO = 5021, ID_BUFFER = 5022;

  TZ_UI_FullScreenPane();
  ~TZ_UI_FullScreenPane() override;

  HWND hwnd() const { return hwnd_; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id);
  BOOL OnInitDialog();
  void InitControls();
  void UpdateControls(int bits);
  void ClearMute();
  void SetTexts();
  // A wheel step of the volume (+1 forward, -1 back).
  void WheelVolume(int direction);

  TZ_UI_ImageButton* m_buttons[7] = {};
  TZ_UI_SwitchButton* m_btnPause = nullptr;
  TZ_UI_SwitchButton* m_btnRecord = nullptr;
  TZ_UI_SwitchButton* m_btnMute = nullptr;
  TZ_UI_TextStatic* m_lblInfo = nullptr;
  TZ_UI_TextBufferInfo_Static* m_lblBuffer = nullptr;
  QFont m_fontInfo;
  QFont m_fontBuffer;
  TZ_UI_New_Slider* m_sliderVolume = nullptr;
  TZ_UI_BufferSlider* m_sliderBuffer = nullptr;
  std::unique_ptr<TZ_UI_IdleWatch> m_idle;
  int m_bInitialised = 0;
  TZ_UI_RavavPlayDlg* m_pMainWnd = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void PlaceControls();
  void SetVolume(int v, bool fromMainSlider);
  HWND hwnd_ = nullptr;
};
