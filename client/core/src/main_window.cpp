// The main window as a frame: controls, skin layout, painting, menus, tool
// tips, language switch and leaving the program.
#include "core/main_window.h"
#include "core/one_client.h"

#include <QApplication>
#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "controls/control_host.h"
#include "controls/skin_loader.h"
#include "core/app.h"
#include "core/band_layout.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/main_states.h"
#include "core/panes.h"
#include "core/receivers.h"
#include "core/ui_state.h"
#include "core/dialog_openers.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/locale.h"
#include "platform/ui/prompter.h"
#include "platform/base/text.h"
#include "platform/ui/shape.h"

namespace {

// The band heights the frame picture fixes.
constexpr int kTopBand = 36;
constexpr int kBottomBand = 53;

QString Text(const char* key) { return QString::fromStdWString(LangText(key)); }

// What the sliders steer: the player, the settings and the main window's own
// controls.
class MainControlHost : public TZ_UI_ControlHost {
 public:
  explicit MainControlHost(TZ_UI_RavavPlayDlg* w) : w_(w) {}
  bool LiveShown() const override { return IsLiveState(theApp.m_nUIState); }
  bool Recording() const override { return IsRecordingState(theApp.m_nUIState); }
  bool BoxFilePlaying() const override { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; }
  int TimeShiftOn() const override { return theApp.m_config.m_BuffOn; }
  int AVSourceType() const override { return Libraries().GetAVSourceType(); }
  void SetSound(int volume) override { Libraries().SetSound(volume, 0); }
  void StoreVolume(int volume) override { theApp.m_config.m_Volume = volume; }
  std::vector<TZ_UI_New_Slider*> VolumeSliders() override {
    std::vector<TZ_UI_New_Slider*> all{w_->m_sliderVolume};
    if (theApp.m_pFullScreenPane) all.push_back(theApp.m_pFullScreenPane->m_sliderVolume);
    return all;
  }
  bool OSDOn() const override { return TZ_UI_RavavPlayDlg::Osd() != nullptr; }
  void ShowVolumeOSD(int volume) override {
    if (TZ_UI_OSDMgr* osd = TZ_UI_RavavPlayDlg::Osd()) osd->ShowVolume(volume, 0);
  }
  void ClearMute() override {
    if (theApp.m_config.m_mute == 1) w_->ToggleMute();
  }

 private:
  TZ_UI_RavavPlayDlg* w_;
};

// The three numbers of a dotted version text; missing ones count as 0.
std::array<int, 3> VersionNumbers(const std::wstring& text) {
  std::array<int, 3> n{};
  std::size_t i = 0;
  auto digit = [&](std::size_t at) { return text[at] >= L'0' && text[at] <= L'9'; };
  for (int k = 0; k < 3; ++k) {
    while (i < text.size() && !digit(i)) ++i;
    for (; i < text.size() && digit(i); ++i) n[k] = std::min(n[k] * 10 + (text[i] - L'0'), 1000000);
  }
  return n;
}

}  // namespace

int TZ_UI_RavavPlayDlg::CompareVersionText(std::wstring version, std::wstring required) {
  return VersionNumbers(version) >= VersionNumbers(required) ? 1 : 0;
}

void TZ_UI_RavavPlayDlg::OnBoxInfo(const NET_BOX_INFO* info) {
  if (!info) return;
  const std::string& text = info->projectVersion;
  static const wchar_t* const kRequired[] = {L"1.5.6", L"1.3.6", L"1.3.0", L"1.2.2"};
  const int kind = theApp.m_config.m_nBoxKind;
  if (kind < 0 || kind > 3) return;
  theApp.m_config.m_nBoxVersionClass =
      CompareVersionText(QString::fromLatin1(text.c_str()).toStdWString(), kRequired[kind]);
}

TZ_UI_RavavPlayDlg::TZ_UI_RavavPlayDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TZ_UI_RavavPlayDlg"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setMinimumSize(500, 448);
  setAcceptDrops(true);

  for (int i = 0; i < 7; ++i) m_btnTitle[i] = new TZ_UI_ImageButton(this, 1000 + i);
  m_btnRecord = new TZ_UI_SwitchButton(this, 1007);
  m_btnPause = new TZ_UI_SwitchButton(this, 1008);
  m_btnMute = new TZ_UI_SwitchButton(this, 1009);
  m_btnMax = new TZ_UI_SwitchButton(this, 1010);
  m_sliderVolume = new TZ_UI_New_Slider(this, 1020);
  m_sliderBuffer = new TZ_UI_BufferSlider(this, 1271);
  m_lblStatus = new TZ_UI_TextStatic(this, 1023);
  m_lblBuffer = new TZ_UI_TextBufferInfo_Static(this, 1274);
  m_videoBox = new TZ_UI_VideoBox(this);
  // The player draws into the video box by its handle.
  RegisterWindow(m_videoBox, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });

  m_fontSmall = QFont(QStringLiteral("Arial"));
  m_fontSmall.setPixelSize(11);
  m_fontStatus = QFont(QStringLiteral("Arial"));
  m_fontStatus.setPixelSize(15);

  m_popupMenu.LoadMenu(241u);
  m_menuColours = LoadMenuResource(192, this);
  m_menuFile = LoadMenuResource(205, this);
  m_menuRecord = LoadMenuResource(132, this);
  // Opening a menu runs its update rules, as WM_INITMENUPOPUP would.
  if (QMenu* popup = PopupMenu()) connect(popup, &QMenu::aboutToShow, this, [this] { UpdateMenus(); });

  theApp.m_config.GetInt(L"Skin", L"value", &m_nSkinColour, 0, L".\\Setup\\property.ini");

  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommands(this, [this](int id) { OnCommand(id); });
  // The time-shift length text is a command of its own: it switches time-shift.
  connect(m_lblBuffer, &TZ_UI_TextBufferInfo_Static::clicked, this, [this](int id) { OnCommand(id); });
  m_controlHost = std::make_unique<MainControlHost>(this);
  SetControlHost(m_controlHost.get());
  // Keys, clicks and the wheel of the window pass PreTranslateMessage first.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  OnInitDialog();
}

namespace {

// The panes the window shows beside or over itself. They belong to the
// application object, which deletes them after the window is gone.
std::vector<QWidget*> OwnedPanes() {
  return {theApp.m_pLoginDlg,  theApp.m_pRightPanel, theApp.m_pPlayList,        theApp.m_pRemotePane,
          theApp.m_pDvbtDlg,   theApp.m_pSnapDlg,    theApp.m_pFullScreenPane};
}

}  // namespace

void TZ_UI_RavavPlayDlg::ShowLogo(bool on) {
  m_videoBox->ShowLogo(on);
  // The texts over the picture go with it.
  if (TZ_UI_OSDMgr* osd = on ? Osd() : nullptr) osd->Reset();
}

bool TZ_UI_RavavPlayDlg::LogoShown() const { return m_videoBox->LogoShown(); }

void TZ_UI_RavavPlayDlg::AdoptPanes() {
  // A modal window blocks input to every window it does not own: the panes
  // become the window's own (and stay above it), so they take typing and
  // clicks while it runs.
  for (QWidget* pane : OwnedPanes()) {
    if (!pane) continue;
    const Qt::WindowFlags kind = pane == theApp.m_pLoginDlg ? Qt::Dialog : Qt::Tool;
    // The snapshot browser is a window of its own: it keeps its frame and
    // caption, so it can be moved and its message boxes sit over it.
    pane->setParent(this, pane == theApp.m_pSnapDlg ? pane->windowFlags() : kind | Qt::FramelessWindowHint);
    m_adoptedPanes.push_back(pane);
  }
}

TZ_UI_RavavPlayDlg::~TZ_UI_RavavPlayDlg() {
  JoinBoxFileWorker();
  // The panes outlive the window: give them back before it deletes children.
  for (QPointer<QWidget>& pane : m_adoptedPanes)
    if (pane && pane->parent() == this) {
      pane->hide();
      pane->setParent(nullptr, pane->windowFlags());
    }
  if (&ControlHost() == m_controlHost.get()) SetControlHost(nullptr);
  KillTimer(hwnd_, IDT_SOURCE_SWITCH);
  KillTimer(hwnd_, IDT_PLAY_POSITION);
  StopWindowTimers();
  if (m_idPaneFollow) KillTimer(hwnd_, m_idPaneFollow);
  UnregisterWindow(hwnd_);
}

int TZ_UI_RavavPlayDlg::DoModal() { return CurrentPrompter().RunModal(this); }

void TZ_UI_RavavPlayDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The login pane waits for the window: shown before it, the pane reaches
  // the window manager with no owner and goes under the window on the first
  // click. Queued, so the window is mapped first.
  if (m_bLoginPaneShown && theApp.m_pLoginDlg && !theApp.m_pLoginDlg->isVisible())
    QMetaObject::invokeMethod(this, [this] { ShowLoginPane(); }, Qt::QueuedConnection);
  if (theApp.m_bQuitRequested) QTimer::singleShot(0, this, [this] { reject(); });
  // Damaged files kept aside and a folder that cannot be written are told
  // over the window, once.
  QTimer::singleShot(0, this, [this] { TellFileProblems(this); });
}

BOOL TZ_UI_RavavPlayDlg::OnInitDialog() {
  TZ_UI_Config& cfg = theApp.m_config;
  RegisterLibraryCallbacks();
  LoadSkin(".\\skins\\skin.ini", FALSE);
  setWindowTitle(QStringLiteral("Duvuriz 2012"));

  InitSwitchButtons();

  // Width fixed at 500; the record's x and y are what it is centred by.
  const SkinRect& main = cfg.m_skin.m_windowRects[SKIN_WND_MAIN];
  const int h = std::max(main.cy, 448);
  QSize screen(1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  setGeometry((screen.width() - main.x) / 2, (screen.height() - main.y) / 2, 500, h);
  m_videoBox->setGeometry(2, kTopBand, width() - 4, height() - 89);

  ApplyButtonSkins();
  m_lblStatus->m_crText = 0xFFFFFF;
  m_lblStatus->m_pFont = &m_fontStatus;
  m_lblBuffer->m_pFont = &m_fontSmall;
  m_lblBuffer->m_crText = cfg.m_BuffOn ? 0xEFB263 : 0xC0C0C0;
  ApplyVolumeSkin();

  m_sliderVolume->m_nMin = 0;
  m_sliderVolume->m_nMax = 1000;
  m_sliderVolume->SetPos(std::clamp(cfg.m_Volume, 0, 1000));
  m_sliderVolume->m_nState = 3;
  m_sliderBuffer->m_nMin = 0;
  m_sliderBuffer->m_nMax = static_cast<unsigned>(m_nBufferSeconds);
  m_lblBuffer->SetText(QStringLiteral("%1min").arg(m_nBufferSeconds / 60));

  theApp.m_nUIState = UI_STATE_INIT;
  if (TZ_UI_OSDMgr* osd = theApp.m_pOSDMgr) {
    osd->Create(this);
    osd->PlaceAll(frameGeometry());
  }
  UpdateControls(0x1111);
  SetToolTips();
  ApplyMenuTexts();

  ShowLogo(true);
  AdoptPanes();
  // The panes take the skin the window has just loaded.
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->OnInitDialog();
  if (theApp.m_pDvbtDlg) theApp.m_pDvbtDlg->OnInitDialog();
  if (theApp.m_pFullScreenPane) theApp.m_pFullScreenPane->OnInitDialog();
  if (theApp.m_pLoginDlg) {
    m_bLoginPaneShown = 1;
    ShowLoginPaneNow();
  }
  SetTopMost(cfg.m_TopMost);
  if (QAction* a = FindMenuAction(m_menuFile, 32883)) a->setEnabled(false);

  Libraries().SetPlayWnd(HandleFromObject(m_videoBox), hwnd_);
  SetTimer(hwnd_, IDT_PLAY_POSITION, 1000);
  StartWindowTimers();

  m_bInitDone = 1;
  // The automatic login is the pane's own button: pressed once the pane is
  // up and has read its fields.
  m_bAutoLoginPending = cfg.m_AutoLogin && theApp.m_pLoginDlg;
  m_bPlayListMode = 0;
  m_bPlayListMode2 = 0;
  // A later start from this folder hands its box over to this window.
  WatchHandOvers(this, [this](const std::wstring& id) { TakeHandedBox(id); });
  return TRUE;
}

int TZ_UI_RavavPlayDlg::LoadSkin(const std::string& path, BOOL reapply) {
  SkinLayout& skin = theApp.m_config.m_skin;
  LoadSkinWindowRects(skin, path);
  LoadSkinButtonRects(skin, path);
  LoadSkinInfobarRect(skin, path);
  LoadSkinVolumeSlider(skin, path);
  LoadSkinVideoBoxSizes(skin, path);
  LoadSkinTvKeyRects(skin, path);
  LoadSkinAvKeyRects(skin, path);
  LoadSkinDvbtKeyRects(skin, path);
  LoadSkinWindowImages(skin, path);
  LoadSkinExtButtonImages(skin, path);
  m_sliderBuffer->LoadSkinBitmaps();
  if (reapply) {
    ApplyButtonSkins();
    LoadSwitchBitmaps();
    ApplyVolumeSkin();
    UpdateControls(0x1111);
  }
  return 1;
}

void TZ_UI_RavavPlayDlg::ApplyButtonSkins() {
  const SkinLayout& skin = theApp.m_config.m_skin;
  const QImage* images = &skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL];
  // The faces are cut from the skin pictures, so their corner rule is read
  // against the pictures' size, whatever the window's size is now.
  const QSize ref = SkinReferenceSize();
  for (int i = 0; i < 7; ++i) {
    const SkinRect& r = skin.m_buttonRects[i];
    m_btnTitle[i]->SetSkin(ref.height(), images, r.origin, ref.width(), r.x, r.y, r.cx, r.cy);
    PlaceButton(1000 + i);
  }
}

QSize TZ_UI_RavavPlayDlg::SkinReferenceSize() const {
  const QImage& face = theApp.m_config.m_skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL];
  return face.isNull() ? QSize(W(), H()) : face.size();
}

void TZ_UI_RavavPlayDlg::InitSwitchButtons() {
  LoadSwitchBitmaps();
  m_btnPause->m_nPosition = 1;
  m_btnMax->m_nPosition = 0;
  m_btnMute->m_nPosition = 0;
  m_btnRecord->m_nPosition = 0;
  for (auto* b : {m_btnPause, m_btnMax, m_btnMute, m_btnRecord}) b->update();
}

void TZ_UI_RavavPlayDlg::LoadSwitchBitmaps() {
  const SkinLayout& skin = theApp.m_config.m_skin;
  m_btnPause->SetStrip(skin.m_extImages[SKIN_EXT_PAUSE]);
  m_btnMax->SetStrip(skin.m_extImages[SKIN_EXT_MAX]);
  m_btnRecord->SetStrip(skin.m_extImages[SKIN_EXT_RECORD]);
  m_btnMute->SetStrip(skin.m_extImages[SKIN_EXT_MUTE]);
}

void TZ_UI_RavavPlayDlg::ApplyVolumeSkin() {
  const SkinLayout& skin = theApp.m_config.m_skin;
  const SkinRect& t = skin.m_volumeRects[0];
  const SkinRect& k = skin.m_volumeRects[1];
  const QSize ref = SkinReferenceSize();
  m_sliderVolume->SetSkin(t.cx, &skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL], t.origin,
                          ref.width(), ref.height(), t.x, t.y, t.cy, k.x, k.y, k.cx, k.cy);
  PlaceVolumeSlider();
}

void TZ_UI_RavavPlayDlg::PlaceButton(int id) {
  if (id < 1000 || id > 1010) return;
  const SkinRect& r = theApp.m_config.m_skin.m_buttonRects[id - 1000];
  QWidget* w = id <= 1006 ? static_cast<QWidget*>(m_btnTitle[id - 1000])
               : id == 1007 ? m_btnRecord
               : id == 1008 ? m_btnPause
               : id == 1009 ? m_btnMute
                            : m_btnMax;
  w->setGeometry(QRect(SkinOrigin(r, W(), H()), QSize(r.cx, r.cy)));
  if (id <= 1006) {
    m_sliderBuffer->setGeometry(
        BufferBarRect(W(), H(), BufferLabelRect(W(), H(), m_fontSmall, m_lblBuffer->m_strText)));
    m_sliderBuffer->show();
  }
}

void TZ_UI_RavavPlayDlg::PlaceVolumeSlider() {
  const SkinRect& r = theApp.m_config.m_skin.m_volumeRects[0];
  m_sliderVolume->setGeometry(QRect(SkinOrigin(r, W(), H()), QSize(r.cx, r.cy)));
}

void TZ_UI_RavavPlayDlg::PlaceTextLabel(int id) {
  if (id == 1023) {
    const SkinRect& r = theApp.m_config.m_skin.m_infobarRect;
    m_lblStatus->setGeometry(QRect(SkinOrigin(r, W(), H()), QSize(r.cx, r.cy)));
  } else if (id == 1274) {
    const QRect label = BufferLabelRect(W(), H(), m_fontSmall, m_lblBuffer->m_strText);
    m_lblBuffer->setGeometry(label);
    // The bar ends where a longer length text begins.
    m_sliderBuffer->setGeometry(BufferBarRect(W(), H(), label));
  }
}

QRect TZ_UI_RavavPlayDlg::VideoArea() const {
  // In full screen the picture covers the screen and the bands are gone.
  if (FullScreen()) return rect();
  return QRect(2, kTopBand, W() - 4, H() - 89);
}

void TZ_UI_RavavPlayDlg::ApplyAspect(int mode) {
  const QRect area = VideoArea();
  const int w = area.width(), h = area.height();
  const double r = mode == 1 ? 1.3333334 : mode == 2 ? 1.7777778 : 1.0;
  int pw = w, ph = h;
  if (mode == 1 || mode == 2) {
    pw = std::min(w, static_cast<int>(h * r));
    ph = std::min(h, static_cast<int>(w / r));
  }
  const int xo = static_cast<int>((w - pw) * 0.5), yo = static_cast<int>((h - ph) * 0.5);
  m_videoBox->setGeometry(area.x() + xo, area.y() + yo, pw, ph);
  // Above the bands' controls while it covers them.
  if (FullScreen()) m_videoBox->raise();
  else m_videoBox->lower();
  m_rcVideo = QRect(QPoint(area.x() + xo, area.y() + yo), QSize(pw, ph));
  Libraries().ReSizeWindow(0);
  update();
}

void TZ_UI_RavavPlayDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()), 4.5, 4.5);
  SetWindowRgn(this, QRegion(path.toFillPolygon().toPolygon()));
  if (m_videoBox) ApplyAspect(theApp.m_config.m_CurrAspect);
  FollowOsd();
  if (m_bInitDone) UpdateControls(0x111);
}

void TZ_UI_RavavPlayDlg::FollowOsd() {
  TZ_UI_OSDMgr* osd = theApp.m_pOSDMgr;
  if (!osd || !osd->m_bCreated) return;
  QSize screen(1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  if (FullScreen()) osd->FollowWindow(1, TZ_UI_VideoBox::FullScreenRect(screen));
  else osd->FollowWindow(0, frameGeometry());
}

void TZ_UI_RavavPlayDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = W(), h = H();
  p.fillRect(rect(), Qt::black);
  const QImage& f = theApp.m_config.m_skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND];
  if (f.isNull() || FullScreen()) return;
  struct Slice {
    QRect dst, src;
  };
  // The frame picture (484 x 448): corners copied, edges stretched.
  const Slice slices[] = {
      {{0, 0, 100, 36}, {0, 0, 100, 36}},
      {{w - 114, 0, 114, 36}, {370, 0, 114, 36}},
      {{100, 0, w - 214, 36}, {100, 0, 270, 36}},
      {{0, 36, 3, h - 89}, {0, 36, 3, 359}},
      {{w - 3, 36, 3, h - 89}, {481, 36, 3, 359}},
  };
  for (const Slice& s : slices)
    if (s.dst.width() > 0 && s.dst.height() > 0) p.drawImage(s.dst, f, s.src);
  DrawControlBand(p, f, w, h - kControlBandHeight);
}

void TZ_UI_RavavPlayDlg::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  // The side panes keep to the window's right edge; the login pane stays
  // centred over it. In full screen the side panes keep to the screen's
  // right edge, where the pointer brings them (beside the window they would
  // be off the screen).
  const QRect r = frameGeometry();
  const QPoint right(r.right() + 1, r.top());
  if (!FullScreen()) {
    if (theApp.m_config.m_nBoxKind == 3) {
      if (theApp.m_pDvbtDlg && theApp.m_pDvbtDlg->isVisible()) theApp.m_pDvbtDlg->move(right);
    } else if (theApp.m_pRightPanel) {
      theApp.m_pRightPanel->move(right);
    }
    if (theApp.m_pPlayList && m_bPlayListShown) theApp.m_pPlayList->move(right);
    if (theApp.m_pRemotePane && theApp.m_pRemotePane->isVisible()) theApp.m_pRemotePane->move(right);
  }
  if (QWidget* login = theApp.m_pLoginDlg; login && login->isVisible())
    login->move(r.center() - QPoint(login->width() / 2, login->height() / 2));
  FollowOsd();
}

int TZ_UI_RavavPlayDlg::HitTest(QPoint p) const {
  if (FullScreen() || m_bMaximised || !rect().contains(p)) return HTCLIENT;
  if (p.x() >= W() - 20 && p.y() >= H() - 20) return HTBOTTOMRIGHT;
  return HTCAPTION;
}

void TZ_UI_RavavPlayDlg::mousePressEvent(QMouseEvent* e) {
  QDialog::mousePressEvent(e);
  m_nDragHit = HTCLIENT;
  if (e->button() != Qt::LeftButton || !windowHandle()) return;
  // The move starts once the pointer has moved with the button held: a
  // click hands the window manager no move that would outlast the button.
  m_nDragHit = HitTest(e->position().toPoint());
  m_ptDragFrom = e->globalPosition().toPoint();
}

void TZ_UI_RavavPlayDlg::mouseMoveEvent(QMouseEvent* e) {
  QDialog::mouseMoveEvent(e);
  if (m_nDragHit == HTCLIENT || !(e->buttons() & Qt::LeftButton) || !windowHandle()) return;
  if ((e->globalPosition().toPoint() - m_ptDragFrom).manhattanLength() < QApplication::startDragDistance()) return;
  const int hit = m_nDragHit;
  m_nDragHit = HTCLIENT;
  if (hit == HTCAPTION) windowHandle()->startSystemMove();
  else if (hit == HTBOTTOMRIGHT) windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

void TZ_UI_RavavPlayDlg::mouseReleaseEvent(QMouseEvent* e) {
  QDialog::mouseReleaseEvent(e);
  m_nDragHit = HTCLIENT;
}

void TZ_UI_RavavPlayDlg::mouseDoubleClickEvent(QMouseEvent* e) {
  // Only the video area toggles full screen, not the two bands.
  const int y = e->position().toPoint().y();
  if (y > 35 && y <= H() - kBottomBand) ToggleFullScreen();
  QDialog::mouseDoubleClickEvent(e);
}

void TZ_UI_RavavPlayDlg::StepVolume(int delta) {
  TZ_UI_Config& cfg = theApp.m_config;
  const int v = std::clamp(cfg.m_Volume + delta, 0, 1000);
  if (cfg.m_mute == 1) ToggleMute();
  m_sliderVolume->SetPos(v);
  if (theApp.m_pFullScreenPane) theApp.m_pFullScreenPane->m_sliderVolume->SetPos(v);
  Libraries().SetSound(v, 0);
  cfg.m_Volume = v;
  if (TZ_UI_OSDMgr* osd = Osd(); osd && !IsRecordingState(theApp.m_nUIState)) osd->ShowVolume(v, 0);
}

void TZ_UI_RavavPlayDlg::SetToolTips() {
  const int kind = theApp.m_config.m_nBoxKind;
  const char* back = kind == 0 ? "IDS_TIPS_BACK" : (kind == 1 || kind == 2) ? "IDS_TIPS_BACK2" : nullptr;
  const std::pair<int, const char*> tips[] = {
      {1000, "IDS_TIPS_MINIMIZE"}, {1010, "IDS_TIPS_MAXIMIZE"}, {1001, "IDS_TIPS_CLOSE"},
      {1007, "IDS_TIPS_RECORD"},   {40001, "IDS_TIPS_OPEN"},    {1004, "IDS_TIPS_PROPERTY"},
      {1008, "IDS_TIPS_PAUSE"},    {1006, back},                {1009, "IDS_TIPS_MUTE"},
      {1002, "IDS_TIPS_POPUP_LEFT1"}, {1005, "IDS_TIPS_POPUP_RIGHT"}, {1003, "IDS_TIPS_SOURCE"},
      {40002, "IDS_TIPS_HELP"},    {1274, "TZ_S_TIMESHIFT_BUFFEINFO_TIP"},
  };
  m_toolTipKeys.clear();
  for (const auto& [id, key] : tips) {
    QWidget* c = FindControl(this, id);
    if (!key) {
      if (c) c->setToolTip({});
      continue;
    }
    m_toolTipKeys.emplace_back(id, key);
    if (c) c->setToolTip(Text(key));
  }
}

QMenu* TZ_UI_RavavPlayDlg::PopupMenu() const {
  COfficeXPMenu* items = m_popupMenu.GetSubMenu(0);
  return items ? items->GetSafeHmenu() : nullptr;
}

void TZ_UI_RavavPlayDlg::ApplyMenuTexts() {
  for (const TZ_UI_MenuTextKey& k : PopupMenuTextKeys())
    m_popupMenu.ModifyOwnerDrawItem(LangText(k.key).c_str(), k.id);
  // The sub-menus are found by the caption they have now.
  const std::pair<std::span<const wchar_t* const>, const char*> subMenus[] = {
      {AspectSubMenuCaptions(), "TZ_S_MENU_ASPECT"}, {LanguageSubMenuCaptions(), "TZ_S_MENU_LANG"}};
  for (const auto& [captions, key] : subMenus) {
    const std::wstring text = LangText(key);
    for (const wchar_t* caption : captions)
      if (m_popupMenu.SetItemImage(caption, text.c_str())) break;
  }
  if (!m_bMenuTextsDone) {
    m_bMenuTextsDone = true;
    if (QMenu* lang = SubMenuAt(PopupMenu(), kLangSubMenuPos)) {
      const QList<QAction*> items = lang->actions();
      const int n = theApp.m_config.m_Language;
      for (int i = 0; i < items.size(); ++i) SetMenuItemCheck(items[i], i == n);
    }
  }
  const std::pair<QMenu*, std::pair<UINT, const char*>> plain[] = {
      {m_menuFile, {32883, "TZ_S_MENU_OPENBOXFILE"}}, {m_menuFile, {32884, "TZ_S_MENU_OPENLOCALFILE"}},
      {m_menuRecord, {32779, "ID_RECORD_INSTANT"}},   {m_menuRecord, {32780, "ID_RECORD_TIMING"}}};
  for (const auto& [menu, item] : plain)
    if (QAction* a = FindMenuAction(menu, item.first)) a->setText(Text(item.second));
}

TZ_UI_MenuContext TZ_UI_RavavPlayDlg::MenuContext() const {
  const TZ_UI_Config& c = theApp.m_config;
  TZ_UI_MenuContext ctx;
  ctx.state = theApp.m_nUIState;
  ctx.userType = c.m_nUserType;
  ctx.relayID = c.m_bRelayID;
  ctx.boxKind = c.m_nBoxKind;
  ctx.osdEnable = c.m_OSDEnable;
  ctx.topMost = c.m_TopMost;
  ctx.fullScreen = FullScreen() ? 1 : 0;
  ctx.aspect = c.m_CurrAspect;
  ctx.boxFileMode = m_bBoxFileMode;
  ctx.buffOn = c.m_BuffOn;
  return ctx;
}

void TZ_UI_RavavPlayDlg::UpdateMenus() {
  UpdatePopupMenu(PopupMenu(), MenuContext());
  for (int i = 0; i < 8; ++i) SetMenuItemCheck(FindMenuAction(m_menuColours, 32868 + i), i == m_nSkinColour);
}

void TZ_UI_RavavPlayDlg::ShowPopupMenu(QPoint globalPos) {
  UpdateMenus();
  const int id = CurrentPrompter().PopupMenu(this, PopupMenu(), globalPos);
  if (id > 0) OnCommand(id);
}

void TZ_UI_RavavPlayDlg::SetTopMost(BOOL on) {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on != 0);
  if (visible) show();
}

void TZ_UI_RavavPlayDlg::ToggleMaximize() {
  if (m_bMaximised) {
    setGeometry(m_rcRestore);
    m_btnMax->m_nPosition = 0;
    m_bMaximised = 0;
    m_btnMax->setToolTip(Text("IDS_TIPS_MAXIMIZE"));
  } else {
    m_rcRestore = geometry();
    QRect area(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    setGeometry(0, 0, area.width(), area.height());
    m_btnMax->m_nPosition = 1;
    m_bMaximised = 1;
  }
  m_btnMax->update();
  ApplyAspect(theApp.m_config.m_CurrAspect);
  setFocus();
}

void TZ_UI_RavavPlayDlg::ToggleFullScreen() { m_videoBox->ToggleFullScreen(); }

void TZ_UI_RavavPlayDlg::Minimize() {
  for (QWidget* w : {static_cast<QWidget*>(theApp.m_pRightPanel), static_cast<QWidget*>(theApp.m_pRemotePane),
                     static_cast<QWidget*>(theApp.m_pDvbtDlg)})
    if (w && w->isVisible()) w->hide();
  showMinimized();
}

void TZ_UI_RavavPlayDlg::ResetPanes() {
  if (m_bMaximised) ToggleMaximize();
  if (m_bRemotePaneShown || m_bTvPaneShown) ToggleSidePanes();
  if (theApp.m_pLoginDlg && theApp.m_pLoginDlg->isVisible()) {
    theApp.m_pLoginDlg->hide();
    m_bLoginPaneShown = 0;
  }
}

void TZ_UI_RavavPlayDlg::RedrawButtons() {
  for (auto* b : m_btnTitle) b->update();
  for (auto* b : {m_btnMax, m_btnRecord, m_btnMute}) b->update();
}

void TZ_UI_RavavPlayDlg::ChangeLanguage(UINT cmd) {
  TZ_UI_Config& cfg = theApp.m_config;
  const int n = static_cast<int>(cmd) - static_cast<int>(ID_LANG_CMD_BASE);
  cfg.m_Language = n;
  QMenu* lang = SubMenuAt(PopupMenu(), kLangSubMenuPos);
  if (!lang) return;
  QAction* chosen = FindMenuAction(lang, cmd + 33);
  std::wstring name;
  if (chosen && m_popupMenu.GetMenuString(cmd + 33, name, MF_BYCOMMAND)) {
    const QString t = QString::fromStdWString(name);
    if (t == QStringLiteral("English")) cfg.m_strlanguage = L"English";
    else if (t == QStringLiteral("简体中文")) cfg.m_strlanguage = L"Chinese Simplified";
    else if (t == QStringLiteral("繁體中文")) cfg.m_strlanguage = L"Chinese Traditional";
    else if (t == QStringLiteral("日本语")) cfg.m_strlanguage = L"Japanese";
    else if (t == QStringLiteral("한국어")) cfg.m_strlanguage = L"Korean";
  }
  UseQtTexts(cfg.m_strlanguage);
  for (QAction* a : lang->actions()) SetMenuItemCheck(a, a == chosen);

  SetToolTips();
  if (theApp.m_pLoginDlg) theApp.m_pLoginDlg->SetTexts();
  ApplyMenuTexts();
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->m_tvPane->SetTexts();
  if (theApp.m_pDvbtDlg) theApp.m_pDvbtDlg->SetTexts();
  if (theApp.m_pFullScreenPane) theApp.m_pFullScreenPane->SetTexts();
  if (theApp.m_pSnapDlg) theApp.m_pSnapDlg->SetTexts();
  if (theApp.m_pPlayList) theApp.m_pPlayList->SetTexts();
  if (theApp.m_pLoginDlg) {
    SendMessage(HandleFromObject(theApp.m_pLoginDlg), TZ_UI_MSG_LANGUAGE_CHANGED, 0, 0);
    theApp.m_pLoginDlg->update();
  }
}

void TZ_UI_RavavPlayDlg::ExitProgram() {
  reject();  // ends the modal run; the application's exit follows
}

void TZ_UI_RavavPlayDlg::reject() {
  // However the window closes (its button, the window manager, a quit
  // request), the link goes first: a login still running is cancelled and
  // nothing it would report opens over a closing window.
  Libraries().NetTearDown();
  Libraries().Release();
  QDialog::reject();
}

void TZ_UI_RavavPlayDlg::OnCommand(int id) {
  switch (id) {
    case 1000: Minimize(); return;
    case 1001: case 32917: ExitProgram(); return;
    case 1002: ToggleSidePanes(); return;
    case 1003: OnSourceButton(); return;
    case 1004: case 32913: OnSettings(); return;
    case 1005: Logout(); return;
    case 1006: ToggleLive(); return;
    case 1007: OnRecordButton(); return;
    case 1015: case 32900: OnSnapshot(); return;
    case 32779: OnInstantRecord(); return;
    case 32780: OnTimedRecord(); return;
    case 32898: OnSchedule(); return;
    case 1009: ToggleMute(); return;
    case 1010: ToggleMaximize(); return;
    case 1016: {
      UpdateMenus();
      CurrentPrompter().PopupMenu(this, SubMenuAt(m_menuColours, 0), QCursor::pos());
      return;  // choosing a colour changes nothing
    }
    case 32785: case 32786: case 32787: OnSourceMenu(static_cast<UINT>(id)); return;
    case 32903: ToggleOsdChannelText(); return;
    case 32907: ToggleFullScreen(); return;
    case 32905:
      theApp.m_config.m_TopMost = !theApp.m_config.m_TopMost;
      SetTopMost(theApp.m_config.m_TopMost);
      return;
    case 32915: DialogOpeners().aboutBox(this); return;
    case 32881: case 32936: DialogOpeners().boxFileBrowser(this); return;
    case 32922: case 32923: case 32925: {
      const int mode = id == 32922 ? 0 : id == 32923 ? 1 : 2;
      theApp.m_config.m_CurrAspect = mode;
      ApplyAspect(mode);
      return;
    }
    case 222: OnForward(); return;
    case 1008: OnPause(); return;
    case 1274: OnTimeShiftSwitch(); return;
    case 10001: OnPlayFile(); return;
    case 40000: OnStopFile(); return;
    case 40001: OnPlayListButton(); return;
    case 32884: OnOpenLocalFile(); return;
    case 32887: OnSourceMenu(static_cast<UINT>(id)); return;
    case 32940: OnPlayBoxFileMenu(); return;
    case 34001: case 34002: case 34003: case 34004: case 34005:
      ChangeLanguage(static_cast<UINT>(id) - 33);
      return;
    default:
      return;  // anything else in the command range is swallowed
  }
}

LRESULT TZ_UI_RavavPlayDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      reject();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (OnWindowTimer(wParam)) return 0;
      if (wParam == IDT_SOURCE_SWITCH) {
        KillTimer(hwnd_, IDT_SOURCE_SWITCH);
        Msg("IDS_TIP_NO_SIGNAL");
      } else if (wParam == IDT_PLAY_POSITION) {
        OnPlayPositionTimer();
      } else if (wParam == IDT_PANE_FOLLOW && m_idPaneFollow) {
        OnPanesFollow(true);
      }
      return 0;
    case WM_SETTINGCHANGE:
      return 0;
    case WM_POWERBROADCAST:
      return wParam == PBT_APMQUERYSUSPEND ? BROADCAST_QUERY_DENY : 0;
    case TZ_UI_MSG_SLIDER_CHANGED:
      if (wParam == 1020) {
        const int v = std::clamp(m_sliderVolume->m_nPos, 0, 1000);
        theApp.m_config.m_Volume = v;
        Libraries().SetSound(v, 0);
        if (TZ_UI_OSDMgr* osd = Osd(); osd && !IsRecordingState(theApp.m_nUIState))
          osd->ShowVolume(v, 0);
        if (m_btnMute->m_nPosition == 1) LiftMute();
      }
      return 0;
    case TZ_UI_MSG_PANES_FOLLOW_ON: OnPanesFollow(true); return 0;
    case TZ_UI_MSG_PANES_FOLLOW_OFF: OnPanesFollow(false); return 0;
    case TZ_UI_MSG_SWITCH_SOURCE: OnSourceButton(); return 0;
    case TZ_UI_MSG_DL_FILE_LIST: OnBoxFileList(MessageRecord<TZ_UI_MSG_DL_FILE_LIST>().get()); return 0;
    case TZ_UI_MSG_DL_LIST_EMPTY: OnBoxFileListEmpty(wParam); return 0;
    case TZ_UI_MSG_DL_DELETE_OK: {
      // The play list's own deletion refreshes its list. The browser and the
      // download dialog delete for themselves and ask for their list when
      // they are done; a list for the main window now would turn the play
      // list into box-file mode behind them.
      if (theApp.m_config.m_bDeleteAfterDownload || ReceiverWindow(TZ_UI_Receiver::FileBrowser)) return 0;
      theApp.m_nFileListTarget = TZ_UI_ReplyTarget::kFilesMainWindow;
      dl_cmd list;
      list.type = 0;
      Libraries().NetSndDLCmd(list);
      return 0;
    }
    case TZ_UI_MSG_DL_DELETE_FAILED: Msg("IDS_DEL_RECORDED_FILE_FAIL_WARN"); return 0;
    case TZ_UI_MSG_PLAY_BOX_FILES: return OnPlayBoxFiles();
    case TZ_UI_MSG_BOX_FILE_REQUESTING: OnBoxFileRequesting(wParam); return 0;
    case TZ_UI_MSG_PB_REQUEST_REPLY:
      OnPbRequestReply(MessageRecord<TZ_UI_MSG_PB_REQUEST_REPLY>().get(), lParam);
      return 0;
    case TZ_UI_MSG_PB_PLAY_REPLY: OnPbPlayReply(lParam); return 0;
    case TZ_UI_MSG_PB_CANCEL_REPLY: OnPbCancelReply(lParam); return 0;
    case TZ_UI_MSG_PB_SEEK_REPLY: OnPbSeekReply(lParam); return 0;
    case TZ_UI_MSG_FILE_LIVE_DECODE_OVER: OnFileLiveDecodeOver(); return 0;
    case TZ_UI_MSG_FILE_PLAY_OVER: OnFilePlayOver(); return 0;
    case TZ_UI_MSG_BUFFER_SEEK: OnBufferSeek(); return 0;
    case TZ_UI_MSG_SET_UI_STATE:
      theApp.m_nUIState = static_cast<int>(wParam);
      update();
      UpdateControls(0x1111);
      return 0;
    case TZ_UI_MSG_GRAPH_NOTIFY:
      return Libraries().OnGraphNotify(static_cast<unsigned>(wParam), static_cast<long>(lParam));
    case TZ_UI_MSG_REBUILD_NET_GRAPH: {
      // A new graph starts with sound: a muted window tells it again.
      const long hr = Libraries().ReBuildNetGraph();
      if (theApp.m_config.m_mute == 1) Libraries().SetSound(theApp.m_config.m_Volume, 1);
      return hr;
    }
    case TZ_UI_MSG_BOX_INFO:
      OnBoxInfo(MessageRecord<TZ_UI_MSG_BOX_INFO>().get());
      return 0;
    case TZ_UI_MSG_LOGIN_STARTED:
      if (theApp.m_pLoginDlg) theApp.m_pLoginDlg->ShowConnecting(true);
      return 0;
    case TZ_UI_MSG_SOURCE_SET: OnSourceSet(wParam); return 0;
    case TZ_UI_MSG_SOURCE_BUSY: OnSourceBusy(wParam); return 0;
    case TZ_UI_MSG_VIDEO_SOURCE: OnVideoSource(wParam); return 0;
    case TZ_UI_MSG_TV_TABLE_RECEIVED:
      OnTvTableReceived(MessageRecord<TZ_UI_MSG_TV_TABLE_RECEIVED>().get(), lParam);
      return 0;
    case TZ_UI_MSG_TV_TABLE_EMPTY:
      if (theApp.m_config.m_nVideoSource == 2 && theApp.m_config.m_arrChannels.empty() &&
          theApp.m_config.m_nUserType == 0 && !theApp.m_config.m_bRelayID)
        AskForChannelScan();
      return 0;
    case TZ_UI_MSG_TV_CHANNEL_ID: OnTvChannelId(wParam); return 0;
    case TZ_UI_MSG_TV_SET_CHANNEL_OK: OnTvSetChannelOk(); return 0;
    case TZ_UI_MSG_TV_CMD_FAILED: OnTvCmdFailed(); return 0;
    case TZ_UI_MSG_RM_IR_TABLE:
      // A damaged table changes nothing; the pad keeps what it had.
      if (const auto table = MessageRecord<TZ_UI_MSG_RM_IR_TABLE>()) DialogOpeners().irTable(table->bytes);
      return 0;
    case TZ_UI_MSG_RM_IR_FAILED: return 0;
    case TZ_UI_MSG_VIDEO_QUALITY_OK:
      if (wParam == 200) ResetPanes();
      theApp.m_config.m_nVideoOption = theApp.m_config.m_nAVFormatValue;
      LiftMute();
      return 0;
    case TZ_UI_MSG_VIDEO_QUALITY_FAILED: Msg("TZ_S_EXTRA_SET_VIDEO_QUALITY_FAIL"); return 0;
    case TZ_UI_MSG_LINK_CLOSED: OnLinkClosed(); return 0;
    case TZ_UI_MSG_DISK_SPACE_LOW:
      // The player goes on (live view without time-shift when its file is
      // what failed); the user learns why once: a time-shift file in a
      // folder that cannot be written is not a full disk.
      if (StopRecordingForDisk(wParam)) return 0;
      if (wParam == AV_DISK_TIMESHIFT) LeaveTimeShiftForDisk();
      if (wParam == AV_DISK_TIMESHIFT && TellFolderProblem(this)) return 0;
      Msg("TZ_S_NO_ENOUGH_SPACE", MB_OK | MB_ICONINFORMATION);
      return 0;
    case TZ_UI_MSG_RECORD_FILE_NAMED: OnRecordFileNamed(wParam); return 0;
    case TZ_UI_MSG_FORCE_LOGOUT:
      Logout();
      Msg("TZ_S_FORCE_LOGOUT_MSG");
      return 0;
    case TZ_UI_MSG_PERMISSION_DENIED: Msg("TZ_S_PERMISSION_DENIED"); return 0;
    case TZ_UI_MSG_BOX_RECORDING_WARN: {
      // The dialog keeps its own copy of the task; a body too short for one
      // gives none.
      LeaveFullScreen();
      if (HWND sheet = DialogOpeners().settingsSheetWindow()) SendMessage(sheet, TZ_UI_MSG_CLOSE_SETTINGS, 0, 0);
      DialogOpeners().boxRecordingWarning(this, MessageRecord<TZ_UI_MSG_BOX_RECORDING_WARN>().get());
      return 0;
    }
    default:
      return 0;
  }
}

int TZ_UI_RavavPlayDlg::Msg(const char* key, UINT type) {
  return ShowMessage(this, LangText(key), L"Message", type, key);
}
