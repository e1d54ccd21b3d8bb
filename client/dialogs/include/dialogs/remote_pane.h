// The on-screen remote pad beside the main window: each learned key makes
// the box send that key's infra-red code; while the IR wizard learns, a key
// press asks the box to learn the key from the real remote instead. The
// keys belong to the profile of the current slot (box kind and source).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <string>

#include "controls/image_button.h"
#include "core/dialog_openers.h"
#include "platform/ui/window.h"

// Sent by the learn page to the pad.
constexpr UINT TZ_UI_MSG_IR_LEARN_START = 0x2B17;  // 11031
constexpr UINT TZ_UI_MSG_IR_LEARN_STOP = 0x2B19;   // 11033

class TZ_UI_RemotePaneDlg : public TZ_UI_RemotePadFace {
 public:
  static constexpr int kWidth = 138;
  static constexpr int kHeight = 445;
  static constexpr int kKeyCount = 36;
  static constexpr int kFirstKey = 1043;  // key number 1
  static constexpr int kSettingId = 1128;
  // m_nLearnState
  static constexpr int kNormal = -1;
  static constexpr int kWaitingForKey = 0;
  static constexpr int kLearningKey = 1;

  using LogFn = std::function<void(QWidget* page, const std::wstring& line)>;

  TZ_UI_RemotePaneDlg();
  ~TZ_UI_RemotePaneDlg() override;

  HWND hwnd() const { return hwnd_; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Places the keys and the Setting button from the skin and shapes the pad.
  void OnInitDialog();
  // Lays the pad out again when the skin changed since OnInitDialog.
  void FollowSkin();

  // Sends or learns the key of control id 1043..1078 (also the main
  // window's keyboard handling).
  void OnKeyButton(int id) override;
  void ClearLearnedMarks();
  void OnLearnStart();
  void OnLearnResult(int learned);
  void OnLearnStop();
  void OnSendKeyFailed();
  void OnSetting();
  // Enables the keys by the learn state and the slot's mapping.
  void OnUpdateKeyUI();

  // The learn page that receives the per-key log lines; it is forgotten
  // when the page goes.
  void SetLogPage(QWidget* page, LogFn log);
  QWidget* LogPage() const { return m_pLogPage.data(); }
  // The learn page's window for the event bridge, or null.
  HWND LearnPageWindow() const override;

  TZ_UI_ImageButton* Key(int id) const;

  TZ_UI_ImageButton* m_keys[kKeyCount] = {};
  TZ_UI_ImageButton* m_btnSetting = nullptr;
  int m_nLearnState = kNormal;
  int m_nPendingKey = 0;
  QRegion m_hRegion;
  QPointer<QWidget> m_pLogPage;
  LogFn m_pfnLog;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void Log(int id, const char* key);
  HWND hwnd_ = nullptr;
  qint64 m_nSkinKey = 0;  // the background picture the pad was laid out with
};

// The program's remote pad (theApp keeps it as the core's face), or null.
TZ_UI_RemotePaneDlg* RemotePad();
