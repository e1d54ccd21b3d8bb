// The on-screen display: short texts over the top-right corner of the
// picture (source, channel, volume, and the recording indicator with its
// running time), drawn by small borderless windows of their own that float
// above the main window, in full screen too. TZ_UI_OSDMgr is what the rest
// of the client talks to; TZ_UI_OSDEXT is one of its windows.
#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

#include <string>
#include <vector>

#include "controls/control_messages.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

class TZ_UI_OSDMgr;

// A text as a window draws it: runs of Latin (and other narrow) characters
// in the window's font, stretched to the width the font was asked with, and
// runs of East Asian wide characters in the same font unstretched, so a
// CJK name keeps its shape.
struct OsdTextRun {
  QString text;
  QFont font;
  bool wide = false;
  int width = 0;  // pixels
};
std::vector<OsdTextRun> OsdTextRuns(const QFont& font, const QString& text);

class TZ_UI_OSDEXT : public QWidget {
 public:
  // Display modes.
  static constexpr int MODE_LASTING = 0;
  static constexpr int MODE_TIMED = 1;  // hides after 5 s
  static constexpr int MODE_RECORD = 2;
  static constexpr int MODE_POPUP = 3;  // hides after 2.5 s, then tells the manager
  // Timers of a window.
  static constexpr UINT_PTR IDT_HIDE = 0x100;
  static constexpr UINT_PTR IDT_BLINK = 0x101;
  static constexpr UINT_PTR IDT_POPUP = 0x102;
  static constexpr UINT kHideMs = 5000;
  static constexpr UINT kBlinkMs = 500;
  static constexpr UINT kPopupMs = 2500;

  TZ_UI_OSDEXT(TZ_UI_OSDMgr* mgr, QWidget* parent);
  ~TZ_UI_OSDEXT() override;

  HWND hwnd() const { return hwnd_; }

  void ShowText(int mode, const std::wstring& text, COLORREF back, COLORREF textColour);
  // Starts the current mode's timer again and shows the window.
  void Restart();
  void HideText();
  void Place(int x, int y, int width, int height);
  void SetFontSize(int large, int height, int width);
  void SetText(const std::wstring& text);

  int m_nMode = 0;
  std::wstring m_strText;
  COLORREF m_crBack = 0;
  COLORREF m_crText = 0xFFFFFF;
  QFont m_font;
  QFont m_fontSmall;
  int m_nFontHeight = 14;
  int m_nFontWidth = 8;
  int m_nRadius = 10;
  int m_bLarge = 0;
  int m_nTextY = 5;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void StartModeTimer();
  void KillTimers();
  // Shows the window (when hidden) just above the main window.
  void ShowOverMainWindow();
  void ApplyShape();

  TZ_UI_OSDMgr* m_pMgr;
  HWND hwnd_ = nullptr;
};

class TZ_UI_OSDMgr {
 public:
  static constexpr int OSD_STATE_SOURCE = 0;
  static constexpr int OSD_STATE_CHANNEL = 1;
  static constexpr int OSD_STATE_RECORD = 2;
  static constexpr int OSD_STATE_NONE = 5;

  TZ_UI_OSDMgr() = default;
  virtual ~TZ_UI_OSDMgr();

  // Each returns 1 when it acted, 0 when it did nothing (no windows yet, or
  // the settings sheet holds the screen).
  int Create(QWidget* mainWnd);
  int PlaceAll(const QRect& windowRect);
  int FollowWindow(int large, const QRect& windowRect);
  int Reset();
  int HideAll();
  int ShowSourceText(const std::wstring& text, int lasting);
  int ShowChannelText(const std::wstring& text, int lasting);
  int SetChannelName(const std::wstring& text);
  int ShowVolume(int volume, int mute);
  int ShowRecordIndicator(int on);
  int SetRecordTime(const std::wstring& text);
  int OnPopupTimeout();

  // The picture area a window rectangle gives (its bands cut off).
  static QRect VideoRectOf(const QRect& windowRect);
  // The text ShowVolume shows.
  static std::wstring VolumeText(int volume);
  // The channel window's width for a name in the full-screen class (30 less
  // in the normal one), and the name as shown.
  static int ChannelWidth(const std::wstring& text, std::wstring* shown);

  TZ_UI_OSDEXT* m_pSourceWnd = nullptr;
  TZ_UI_OSDEXT* m_pChannelWnd = nullptr;
  TZ_UI_OSDEXT* m_pVolumeWnd = nullptr;
  TZ_UI_OSDEXT* m_pRecordWnd = nullptr;
  COLORREF m_crBack = 0;
  COLORREF m_crText = 0xFFFFFF;
  int m_bCreated = 0;
  int m_nPrevState = OSD_STATE_NONE;
  int m_nState = OSD_STATE_NONE;
  QRect m_rcVideo;
  int m_nMargin = 5;
  int m_nTop = 10;
  int m_nHeight = 25;
  int m_bLarge = 0;
  int m_nSourceWidth = 45;
  int m_nChannelWidth = 160;
  int m_nVolumeWidth = 90;
  int m_nRecordWidth = 130;

 private:
  // The settings sheet runs (nothing is shown meanwhile), and its video page
  // holds the picture.
  bool SettingsOpen() const;
  bool VideoPageHoldsPicture() const;
  void PlaceWindow(TZ_UI_OSDEXT* w, int width);
  void ApplySizeClass(int large);

  QWidget* m_pMainWnd = nullptr;
};
