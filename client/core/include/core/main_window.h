// The main window: a skinned frame with title buttons, a video area and a
// control band, the popup menus, and the UI state that decides what every
// button shows and does during live view, source and channel changes.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/buffer_slider.h"
#include "controls/image_button.h"
#include "controls/new_slider.h"
#include "controls/office_xp_menu.h"
#include "controls/picture_ex.h"
#include "controls/switch_button.h"
#include "controls/text_static.h"
#include "core/main_keys.h"
#include "core/main_timers.h"
#include "core/menus.h"
#include "core/video_box.h"
#include "core/schedule_table.h"
#include "net/box_records.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

struct AV_FileCheck;
struct NET_BOX_INFO;
struct NET_CHANNEL_TABLE;

class QDragEnterEvent;
class QDropEvent;
class QMenu;
class TZ_UI_ControlHost;
class TZ_UI_OSDMgr;
class TZ_UI_TVPaneDlg;

class TZ_UI_RavavPlayDlg : public QDialog {
 public:
  // Window messages of this window beyond the event bridge's.
  static constexpr UINT TZ_UI_MSG_GRAPH_NOTIFY = 0x822;
  static constexpr UINT TZ_UI_MSG_TV_SET_CHANNEL_OK = 11045;
  static constexpr UINT TZ_UI_MSG_CLOSE_SETTINGS = 11085;
  static constexpr UINT TZ_UI_MSG_LANGUAGE_CHANGED = 11102;

  static constexpr UINT WM_SETTINGCHANGE = 0x1A;
  // The PC asks whether it may sleep: never while the program runs.
  static constexpr UINT WM_POWERBROADCAST = 0x218;
  static constexpr WPARAM PBT_APMQUERYSUSPEND = 0;
  static constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;
  static constexpr UINT TZ_UI_MSG_PANES_FOLLOW_ON = 11028;
  static constexpr UINT TZ_UI_MSG_PANES_FOLLOW_OFF = 11029;
  static constexpr UINT TZ_UI_MSG_SLIDER_CHANGED = 11023;
  static constexpr UINT TZ_UI_MSG_SWITCH_SOURCE = 11087;
  // The worker that asks the box for the next recording, to this window:
  // wParam 1 the request goes out now, 0 it could not be sent.
  static constexpr UINT TZ_UI_MSG_BOX_FILE_REQUESTING = WM_APP + 0x122;

  // Timer ids of this window (all of them in core/main_timers.h).
  static constexpr UINT_PTR IDT_SOURCE_SWITCH = ::IDT_SOURCE_SWITCH;

  explicit TZ_UI_RavavPlayDlg(QWidget* parent = nullptr);
  ~TZ_UI_RavavPlayDlg() override;

  HWND hwnd() const { return hwnd_; }
  // 1 when the box's version text is at least the required one (dotted
  // numbers compared in order), else 0.
  static int CompareVersionText(std::wstring version, std::wstring required);
  // Runs modally through the Prompter.
  int DoModal();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id);

  // ---- frame (layout, menus, texts) --------------------------------------
  BOOL OnInitDialog();
  int LoadSkin(const std::string& path, BOOL reapply);
  void ApplyButtonSkins();
  void InitSwitchButtons();
  void LoadSwitchBitmaps();
  void ApplyVolumeSkin();
  void PlaceButton(int id);
  void PlaceVolumeSlider();
  void PlaceTextLabel(int id);
  void ApplyAspect(int mode);
  void SetToolTips();
  void ApplyMenuTexts();
  void SetTopMost(BOOL on);
  // Makes the panes the window's own (OnInitDialog).
  void AdoptPanes();
  void ToggleMaximize();
  void Minimize();
  // Full screen on and off (not while logging in): the video box's.
  void ToggleFullScreen();
  bool FullScreen() const { return m_videoBox && m_videoBox->m_bFullScreen; }
  // The on-screen display follows the window (its full-screen place in full
  // screen).
  void FollowOsd();
  // The area the picture may take: inside the bands, or the whole window in
  // full screen.
  QRect VideoArea() const;
  void ResetPanes();
  void RedrawButtons();
  void ChangeLanguage(UINT cmd);
  void ExitProgram();
  void reject() override;
  // The context the popup's update rules read, and their application (as the
  // menu opens).
  TZ_UI_MenuContext MenuContext() const;
  void UpdateMenus();
  // What a point of the client area does: HTCAPTION drags the window,
  // HTBOTTOMRIGHT sizes it, HTCLIENT (full screen, maximised) neither.
  static constexpr int HTCLIENT = 1, HTCAPTION = 2, HTBOTTOMRIGHT = 17;
  int HitTest(QPoint clientPoint) const;
  // A press on the window's own background, where a drag from it moves or
  // sizes the window (HTCLIENT: none).
  int m_nDragHit = HTCLIENT;
  QPoint m_ptDragFrom;
  // Opens the popup at a screen point through the Prompter and runs the
  // chosen command.
  void ShowPopupMenu(QPoint globalPos);
  // The connecting animation (control 1359): started and centred 20 px above
  // the middle of the window, or stopped and hidden.

  // ---- states, live view, sources, channels -------------------------------
  void UpdateControls(int flags);
  void ToggleSidePanes();
  void ShowStatePane();
  void ShowLoginPane();
  // The idle picture (black with the logo) over the video box, whenever no
  // live picture is drawn: at start, after a logout, a failed login, a lost
  // link or a stream without data.
  void ShowLogo(bool on);
  bool LogoShown() const;
  // Centres the login pane over the window, shows it above the picture and
  // gives it the keyboard.
  void ShowLoginPaneNow();
  void OnSourceButton();
  void SendSourceCommand(int n);
  void OnSourceMenu(UINT cmd);
  void OnSettings();
  void Logout();
  void ToggleLive();
  void ToggleMute();
  // Lifts a mute: the player is told to play sound and the button and the
  // stored setting follow. Every path that resets mute comes here.
  void LiftMute();
  // Leaves full screen when on (the window returns with its controls).
  void LeaveFullScreen();
  // The status label and the time-shift bar as a fresh login shows them.
  void ClearStatusTexts();
  void ResetTimeShiftBars();
  // The time-shift bar (the play position of a file) and its label, on the
  // window and on the full-screen pane alike.
  void SetBars(unsigned max, unsigned buffered, unsigned pos);
  void SetBarsPos(unsigned pos);
  void SetBarLabels(const QString& text);
  // The time-shift length's colour: 0xEFB263 while time-shift is on.
  void SetBarLabelColour(COLORREF colour);
  void SetStatusTexts(const QString& text);
  void ToggleOsdChannelText();
  // Tunes the channel with this id (relay mapping applied); false when
  // nothing was sent.
  bool TuneChannelById(int id);
  // Volume up or down by delta (clamped to 0..1000); lifts a mute first.
  void StepVolume(int delta);

  // The TV keypad of the right panel, and the on-screen display once its
  // windows exist.
  static TZ_UI_TVPaneDlg* Keypad();
  static TZ_UI_OSDMgr* Osd();
  // The channel at this index of the table becomes the keypad's and is
  // marked in the channel lists.
  static void SelectChannelAt(int index);

  // ---- local files, box recordings, time-shift ---------------------------
  // Plays a local MP4 file; 1 on success, else 0 (live view back when the
  // window was linked).
  int PlayLocalFile(const std::wstring& path);
  void OnOpenLocalFile();
  // The files of a drop on the window, in order (local paths).
  void OnDropFiles(const std::vector<std::wstring>& paths);
  void OnPlayFile();
  void OnPause();
  void OnStopFile();
  void OnForward();
  void OnPlayListButton();
  void OnTimeShiftSwitch();
  // Time-shift off however the window stands (the logout's first step).
  void TimeShiftOff();
  void ToggleTimeShiftPause();
  // Makes the first piece of that name (exact case) the current one.
  // The current piece: the one whose name has these bytes, or the one of a
  // play-list row.
  void SelectBoxFile(const std::string& name);
  void SelectBoxFileAt(int row);
  void EnterBoxFilePlayback();
  void OnPlayBoxFileMenu();
  // TZ_UI_MSG_PLAY_BOX_FILES: plays m_boxFiles[m_nCurBoxFile]; E_FAIL when
  // a switch is under way or the link is down.
  LRESULT OnPlayBoxFiles();
  // The resolution class of a box recording's frame size; sets
  // m_bBoxFileNtsc where the size tells the standard.
  int ResolutionFromFrameSize(int width, int height);
  // The play-position timer: the position bar, its range and label.
  void OnPlayPositionTimer();
  // A seek to p from either bar (the window's or the full-screen pane's).
  void SeekTo(unsigned p);

  // ---- recording, snapshots, schedule, timers, keys ------------------------
  void OnRecordButton();
  void OnInstantRecord();
  void OnTimedRecord();
  // Starts or stops the local recording; 0, or the player's negative result
  // (the state is then as it was).
  long ToggleRecording(BOOL start);
  void OnSnapshot();
  void OnSchedule();
  // The mouse wheel's volume step (nothing while the slider is greyed).
  void WheelVolume(int delta);
  void StepBrightnessDown();
  void RestartIdleTimer();
  // Every input event of the window passes here first; TRUE consumes it.
  BOOL PreTranslateMessage(QObject* target, QEvent* e);
  void OnKeyDown(int key, Qt::KeyboardModifiers mods, bool repeated = false);
  TZ_UI_KeyContext KeyContext() const;
  void RunKeyAction(const TZ_UI_KeyAction& action);
  void CheckScheduleTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD tick);
  void EndScheduledRecordingTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD tick);
  void StartScheduledRecording();
  // The source the schedule asked for is on: its recording starts.
  void OnScheduledSourceSet();
  void StopRecordingOnLinkLoss();
  // The player's drive message: a running recording stops; true when the
  // user has been told (a failed write), false when the space message is due.
  bool StopRecordingForDisk(WPARAM what);
  // A recording's file that did not end under its planned name: the user
  // hears the name it has and, when it has none of its own, why.
  void OnRecordFileNamed(WPARAM error);
  // Time-shift's file could not be written: live view went on without it,
  // and the window shows time-shift off again, as its label's click does.
  void LeaveTimeShiftForDisk();
  static QString ResolutionText(int code, int kbps);
  static constexpr UINT kSourceKeyPauseMs = 3000;

  // The control band's label and title button i (0..6: ids 1000-1006).
  TZ_UI_ImageButton* TitleButton(int i) { return m_btnTitle[i]; }
  // The current channel's name: kept, over the picture and in the player.
  void ShowChannelName(const std::wstring& name);
  // A later start from this folder handed over its box (empty: none): the
  // window comes forward and, logged out, logs in to it as a start would.
  void TakeHandedBox(const std::wstring& id);
  // The popup that opens (the first sub-menu of menu 241).
  QMenu* PopupMenu() const;
  QMenu* FileMenu() const { return m_menuFile; }
  QMenu* RecordMenu() const { return m_menuRecord; }
  QMenu* ColourMenu() const { return m_menuColours; }

  // Members, as the rest of the client reads them.
  QRect m_rcVideo;
  int m_nBoxFileResolution = 0;
  TZ_UI_ImageButton* m_btnTitle[7] = {};
  TZ_UI_SwitchButton* m_btnPause = nullptr;
  TZ_UI_SwitchButton* m_btnMax = nullptr;
  TZ_UI_SwitchButton* m_btnRecord = nullptr;
  TZ_UI_SwitchButton* m_btnMute = nullptr;
  int m_nSkinColour = 0;
  TZ_UI_TextStatic* m_lblStatus = nullptr;
  TZ_UI_TextBufferInfo_Static* m_lblBuffer = nullptr;
  QFont m_fontSmall;
  QFont m_fontStatus;
  TZ_UI_New_Slider* m_sliderVolume = nullptr;
  TZ_UI_BufferSlider* m_sliderBuffer = nullptr;
  int m_nRecordSeconds = 0;
  int m_bShowRecordTime = -1;
  std::vector<BOX_FILE_RECORD> m_boxFiles;
  int m_nCurBoxFile = -1;
  int m_bBoxFileMode = 0;
  std::string m_strBoxFile;  // the bytes of the current piece's name
  // The local file last started, and whether it came from the open dialog.
  std::wstring m_strLocalFile;
  bool m_bLocalFileFromDialog = false;
  int m_nBoxFileRequestFlag = 0;
  int m_nStateBeforeBoxFile = -1;
  // Set while the worker that asks the box for a recording runs.
  std::atomic<bool> m_bBoxFileBusy{false};
  TZ_UI_VideoBox* m_videoBox = nullptr;
  QMenu* m_menuColours = nullptr;
  QMenu* m_menuRecord = nullptr;
  QMenu* m_menuFile = nullptr;
  int m_bMaximised = 0;
  int m_bLivePaused = 0;
  int m_nBufferSeconds = 600;
  COfficeXPMenu m_popupMenu;
  int m_bTvPaneShown = 0;
  int m_bTvPaneToggle = 0;
  int m_bRemotePaneShown = 0;
  int m_bLoginPaneShown = 0;
  int m_bAutoLoginPending = 0;  // the pane's login button, once it shows
  int m_bPlayListShown = 0;
  int m_bBoxFileNtsc = 0;
  int m_bNetFileMode = 0;
  int m_bLinkDown = 0;
  int m_nPendingState = -1;
  UINT_PTR m_idPaneFollow = 0;
  int m_nIdleCount = 0;
  int m_bInitDone = 0;
  unsigned char m_bPlayListMode = 0;
  unsigned char m_bPlayListMode2 = 0;
  unsigned char m_bSettingsOpen = 0;
  // Set by the recording part while a scheduled recording starts.
  int m_bScheduledStart = 0;
  UINT_PTR m_idScheduleCheck = 0;
  UINT_PTR m_idScheduleEnd = 0;
  UINT_PTR m_idRecordLength = 0;
  UINT_PTR m_idIdle = 0;
  UINT_PTR m_idSourceKeyPause = 0;
  UINT m_nQueuedSourceKey = 0;
  // A due entry waiting for the user's recording to end.
  int m_bScheduleDeferred = 0;
  SCHEDULE_ENTRY m_deferredEntry;
  std::filesystem::path m_strRecordingPath;
  std::filesystem::path m_strLastSnapshot;
  // Tool tip text key per control, as SetToolTips gave them.
  std::vector<std::pair<int, std::string>> m_toolTipKeys;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* target, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // Local files, box recordings, time-shift (main_files.cpp).
  int StartLocalFile(const std::wstring& path, bool fromOpenDialog);
  // A file the player reads as one it would not play whole: told what stops
  // it (its codec, its picture format or its pictures' size), and true;
  // whatever plays goes on as it was.
  bool RefusedBeforePlay(const std::wstring& path, const AV_FileCheck& check, UINT icon);
  // The stopped (or ended) local file again from its start; false when none
  // could start.
  bool RestartLocalFile();
  void OnFilePlayOver();
  void OnBufferSeek();
  void OnBoxFileList(const BOX_FOLDER_LIST* folders);
  void OnBoxFileListEmpty(WPARAM wParam);
  void EnterBoxFileMode();
  void OnBoxFileRequesting(WPARAM wParam);
  void OnPbRequestReply(const BOX_PB_FILE_REPLY* reply, LPARAM lParam);
  void OnPbPlayReply(LPARAM lParam);
  void OnPbCancelReply(LPARAM lParam);
  void OnPbSeekReply(LPARAM lParam);
  void OnFileLiveDecodeOver();
  void OnPanesFollow(bool on);
  void SetPlayListButtonsForBoxMode(bool boxMode);
  void LeaveBoxFiles();
  // The tip of a control; those of the record, pause and mute switches go to
  // the full-screen pane's too.
  void SetTip(int id, const char* key);
  // The switches' images and the bars' enabled state, on the window and on
  // the full-screen pane alike.
  void ShowPauseRow(int row);
  void ShowMuteRow(int row);
  void EnableBars(bool on);
  void JoinBoxFileWorker();
  int InfoMsg(const wchar_t* text);
  // The live state of an m_nVideoSource value (0 AV, 1 S-Video, 2 TV, 3 CAM).
  static int LiveStateOf(int videoSource);
  // The live state of an m_nSelectedSource value (0 TV, 1 AV, 2 CAM, 3 S-Video).
  static int LiveStateOfSelected(int selected);
  // A live state's recording state, and back; other states stay as they are
  // (a scheduled recording ends in the live state of the selected source).
  static int RecordingStateOf(int liveState);
  static int LiveStateAfterRecording(int state);
  // Back to live view from a local file (while linked).
  void ReturnToLive();

  // Shows a mute state on the button and the volume slider and stores it;
  // the player has been told already.
  void ShowMuted(int muted);
  void ShowSourceText(int state);
  void HideSidePanesOnSourceChange();
  void AskForChannelScan();
  // caption: the sheet's title, TZ_S_SET_TITLE's text when empty.
  void RunSettingsSheet(int firstPage, const std::wstring& caption = {});
  void OnSourceSet(WPARAM wParam);
  void OnSourceBusy(WPARAM wParam);
  void OnVideoSource(WPARAM wParam);
  void OnTvTableReceived(const NET_CHANNEL_TABLE* table, LPARAM lParam);
  void OnTvChannelId(WPARAM wParam);
  void OnTvSetChannelOk();
  void OnTvCmdFailed();
  void OnLinkClosed();
  void OnBoxInfo(const NET_BOX_INFO* info);
  void StartWindowTimers();
  void StopWindowTimers();
  bool OnWindowTimer(UINT_PTR id);
  void OnStatusTextTimer();
  void OnRecordTimeTimer();
  void OnIdleTimer();
  void StartScheduleCheck(UINT_PTR id);
  void ShowRecordButtons(int row);
  void ShowSnapshot(const std::filesystem::path& path);
  void SourceKey(UINT cmd);
  QSize SkinReferenceSize() const;
  bool Connected() const;
  int Msg(const char* key, UINT type = 0x40);
  // Window geometry as the placement rules read it.
  int W() const { return width(); }
  int H() const { return height(); }

  HWND hwnd_ = nullptr;
  QRect m_rcRestore;
  bool m_bMenuTextsDone = false;
  std::unique_ptr<TZ_UI_ControlHost> m_controlHost;
  std::vector<QPointer<QWidget>> m_adoptedPanes;
  // The worker that asks the box for the next recording.
  std::thread m_boxFileWorker;
};
