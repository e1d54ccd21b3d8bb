/*
 * Shows short texts (source, channel, volume, recording time) in small rounded windows at the top
 * right of the picture. TZ_UI_OSDMgr owns four TZ_UI_OSDEXT windows; to show one it hides the
 * others, places it and gives it text and a mode. The mode picks the window's timer, and an
 * expired pop-up reports back through OnPopupTimeout. m_nState and m_nPrevState record what is
 * showing and what returns after a recording. Create must come first, as the placing and showing
 * methods return 0 until then.
 */
#include "core/osd.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cwctype>

#include "core/app.h"
#include "core/libraries.h"
#include "core/main_window.h"
#include "platform/ui/shape.h"
#include "platform/ui/stacking.h"

namespace {

// A COLORREF holds blue in the high byte and red in the low one: this is red 0x11, green 0xC2,
// blue 0xEE.
constexpr COLORREF kFrameColour = 0xEEC211;
constexpr COLORREF kRed = 0x0000FF;

// The geometry of the two size classes.
struct SizeClass {
  // The source, volume and record fields are window widths. The channel has none here because its
  // width follows its text.
  int margin, top, height, source, volume, record, fontHeight, fontWidth;
};
constexpr SizeClass kNormal{5, 10, 25, 55, 95, 100, 14, 8};
constexpr SizeClass kLarge{15, 20, 40, 70, 120, 125, 16, 9};

QFont OsdFont(int height, int width) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(height);
  f.setWeight(QFont::DemiBold);
  // The average width the font was asked with, as a stretch of the face's own.
  const int natural = QFontMetrics(f).averageCharWidth();
  // Stretch is a percentage: a width of 8 on a face averaging 7 gives 114. The natural width has
  // to be measured before the stretch is set.
  if (natural > 0) f.setStretch(std::clamp(100 * width / natural, 50, 200));
  return f;
}

// A character of the East Asian wide kind (CJK, kana, hangul, full-width
// forms): the asked-for width is a Latin one, which would squeeze it.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// Splits the text wherever it changes between wide and other characters, so that each run has one
// font. "TV", two kanji and "1" make three runs. Going through UCS-4 keeps characters beyond
// 0xFFFF whole, where QString holds them as two units.
std::vector<OsdTextRun> OsdTextRuns(const QFont& font, const QString& text) {
  QFont wide = font;
  wide.setStretch(QFont::Unstretched);
  std::vector<OsdTextRun> runs;
  for (char32_t c : text.toUcs4()) {
    const bool w = IsWide(c);
    if (runs.empty() || runs.back().wide != w) runs.push_back({QString(), w ? wide : font, w, 0});
    runs.back().text += QString::fromUcs4(&c, 1);
  }
  // Measured with the run's own font, so the widths add up to what DrawRuns advances and
  // paintEvent can centre the text.
  for (OsdTextRun& r : runs) r.width = QFontMetrics(r.font).horizontalAdvance(r.text);
  return runs;
}

namespace {

// Draws the runs from x on the baseline.
void DrawRuns(QPainter& p, const std::vector<OsdTextRun>& runs, int x, int baseline) {
  for (const OsdTextRun& r : runs) {
    p.setFont(r.font);
    p.drawText(QPoint(x, baseline), r.text);
    x += r.width;
  }
}

// True for an empty text. A space or hyphen makes it false, so "CH 5" is sized by the limits for
// other texts.
bool AllAlphanumeric(const std::wstring& s) {
  for (wchar_t c : s)
    if (c > 0x7F || !std::iswalnum(static_cast<wint_t>(c))) return false;
  return true;
}

}  // namespace

// ---- one window -----------------------------------------------------------

TZ_UI_OSDEXT::TZ_UI_OSDEXT(TZ_UI_OSDMgr* mgr, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_pMgr(mgr) {
  setObjectName(QStringLiteral("TZ_UI_OSDEXT"));
  // A text over the picture never takes the keyboard from the main window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  m_font = OsdFont(14, 8);
  m_fontSmall = OsdFont(14, 9);
  // The timers are set on this handle, so registration has to come before the first ShowText. The
  // destructor stops them before it gives the handle up.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  ApplyShape();
}

TZ_UI_OSDEXT::~TZ_UI_OSDEXT() {
  KillTimers();
  UnregisterWindow(hwnd_);
}

// Stops all three timers, since the one still running may belong to an earlier mode and would hide
// the new text too soon.
void TZ_UI_OSDEXT::KillTimers() {
  for (UINT_PTR id : {IDT_HIDE, IDT_BLINK, IDT_POPUP}) KillTimer(hwnd_, id);
}

void TZ_UI_OSDEXT::StartModeTimer() {
  KillTimers();
  switch (m_nMode) {
    case MODE_TIMED: SetTimer(hwnd_, IDT_HIDE, kHideMs); break;
    case MODE_RECORD: SetTimer(hwnd_, IDT_BLINK, kBlinkMs); break;
    case MODE_POPUP: SetTimer(hwnd_, IDT_POPUP, kPopupMs); break;
    // Other modes, such as MODE_LASTING, get no timer and stay until HideText.
    default: break;
  }
}

void TZ_UI_OSDEXT::ShowText(int mode, const std::wstring& text, COLORREF back, COLORREF textColour) {
  m_nMode = mode;
  m_strText = text;
  m_crBack = back;
  m_crText = textColour;
  StartModeTimer();
  ShowOverMainWindow();
  update();
}

void TZ_UI_OSDEXT::Restart() {
  // Each mode restarts its own timer: a pop-up keeps its 2.5 s.
  StartModeTimer();
  ShowOverMainWindow();
  update();
}

void TZ_UI_OSDEXT::ShowOverMainWindow() {
  // A window already on screen keeps its place in the stacking order; new text needs just a
  // repaint.
  if (isVisible()) return;
  show();
  // A window that appears is put over every other on the screen: a text
  // over the picture stays just above the main window, under the windows of
  // other programs that cover it.
  if (QWidget* main = parentWidget()) StackJustAbove(this, main);
}

void TZ_UI_OSDEXT::HideText() {
  KillTimers();
  hide();
}

void TZ_UI_OSDEXT::Place(int x, int y, int width, int height) {
  setGeometry(x, y, std::max(1, width), std::max(1, height));
  // The region is cut for one size and does not follow the window, so it is rebuilt after each
  // resize.
  ApplyShape();
  update();
}

void TZ_UI_OSDEXT::SetFontSize(int large, int height, int width) {
  m_bLarge = large;
  // m_nRadius is really a diameter: ApplyShape and paintEvent halve it, giving corners of 10 or 5
  // pixels.
  m_nRadius = large ? 20 : 10;
  m_nTextY = large ? 12 : 5;
  m_nFontHeight = height;
  m_nFontWidth = width;
  m_font = OsdFont(height, width);
  ApplyShape();
  update();
}

void TZ_UI_OSDEXT::SetText(const std::wstring& text) {
  m_strText = text;
  update();
}

void TZ_UI_OSDEXT::ApplyShape() {
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()), m_nRadius / 2.0, m_nRadius / 2.0);
  SetWindowRgn(this, QRegion(path.toFillPolygon().toPolygon()));
}

void TZ_UI_OSDEXT::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF r(0, 0, width(), height());
  p.fillRect(r, ColorFromRef(m_crBack));
  const double radius = m_nRadius / 2.0;
  p.setPen(QPen(ColorFromRef(kFrameColour), 2));
  p.setBrush(Qt::NoBrush);
  // The pen is 2 pixels wide and centred on its path, so an inset of 1 keeps the whole frame
  // inside the window.
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);

  // Pop-ups in the normal size class use a slightly wider face, 9 instead of 8, at the same
  // height.
  const QFont& font = (m_nMode == MODE_POPUP && !m_bLarge) ? m_fontSmall : m_font;
  p.setFont(font);
  const QFontMetrics fm(font);
  const QString text = QString::fromStdWString(m_strText);
  const std::vector<OsdTextRun> runs = OsdTextRuns(font, text);
  int textWidth = 0;
  for (const OsdTextRun& r : runs) textWidth += r.width;
  // Half the space between the ascent and the capitals' height is taken off, which lifts the text.
  // With ascent 13, capital height 10 and m_nTextY 5, the baseline is 5 + 13 - 1 = 17.
  const int baseline = m_nTextY + fm.ascent() - (fm.ascent() - fm.capHeight()) / 2;
  const int h = height();
  if (m_nMode == MODE_RECORD) {
    const double d = m_bLarge ? 18 : 14;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    // At height 25 the dot is centred at x 17 with diameter 14, so it spans 10 to 24 and the text
    // starts clear of it at 27.
    p.drawEllipse(QPointF(h / 2 + 5, h / 2), d / 2, d / 2);
    p.setPen(Qt::white);
    DrawRuns(p, runs, h + 2, baseline);
    return;
  }
  p.setPen(ColorFromRef(m_crText));
  // The summed run widths are used because wide characters are drawn unstretched. A text wider
  // than the window starts at a negative x and is cut at both ends.
  DrawRuns(p, runs, (width() - textWidth) / 2, baseline);
}

LRESULT TZ_UI_OSDEXT::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_TIMER) return 0;
  if (wParam == IDT_HIDE || wParam == IDT_POPUP) {
    // Timers repeat until killed, and hiding is meant to happen once. The manager is told last,
    // because OnPopupTimeout may put another window on screen.
    KillTimer(hwnd_, wParam);
    hide();
    if (m_nMode == MODE_POPUP && m_pMgr) m_pMgr->OnPopupTimeout();
  } else if (wParam == IDT_BLINK) {
    update();
  }
  return 0;
}

// ---- the manager --------------------------------------------------------------

TZ_UI_OSDMgr::~TZ_UI_OSDMgr() {
  // A window the main window has already destroyed is null here, cleared by the handler set in
  // Create, so it is not freed twice.
  delete m_pSourceWnd;
  delete m_pChannelWnd;
  delete m_pVolumeWnd;
  delete m_pRecordWnd;
}

QRect TZ_UI_OSDMgr::VideoRectOf(const QRect& r) {
  // QRect's right and bottom are the last pixels inside. An 800 by 600 window at 0,0 gives 2,36 to
  // 797,546, which is 796 by 511.
  return QRect(QPoint(r.left() + 2, r.top() + 36), QPoint(r.right() - 2, r.bottom() - 53));
}

bool TZ_UI_OSDMgr::SettingsOpen() const {
  const auto* main = dynamic_cast<const TZ_UI_RavavPlayDlg*>(m_pMainWnd);
  // A main window of another type, or none, makes the cast null and counts as settings closed.
  return main && main->m_bSettingsOpen;
}

bool TZ_UI_OSDMgr::VideoPageHoldsPicture() const {
  return SettingsOpen() && theApp.m_config.m_bVideoPageShown;
}

int TZ_UI_OSDMgr::Create(QWidget* mainWnd) {
  if (m_bCreated) return 0;
  m_pMainWnd = mainWnd;
  m_pSourceWnd = new TZ_UI_OSDEXT(this, mainWnd);
  m_pChannelWnd = new TZ_UI_OSDEXT(this, mainWnd);
  m_pVolumeWnd = new TZ_UI_OSDEXT(this, mainWnd);
  m_pRecordWnd = new TZ_UI_OSDEXT(this, mainWnd);
  m_pSourceWnd->setObjectName(QStringLiteral("osd_source"));
  m_pChannelWnd->setObjectName(QStringLiteral("osd_channel"));
  m_pVolumeWnd->setObjectName(QStringLiteral("osd_volume"));
  m_pRecordWnd->setObjectName(QStringLiteral("osd_record"));
  // The main window may go first; the manager's windows are its own to free.
  for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pChannelWnd, m_pVolumeWnd, m_pRecordWnd})
    QObject::connect(w, &QObject::destroyed, [this, w] {
      // The window is already being torn down here, so its address is compared and nothing is
      // called on it. The manager has to outlive its windows for this, which its destructor
      // ensures by deleting them.
      for (TZ_UI_OSDEXT** slot : {&m_pSourceWnd, &m_pChannelWnd, &m_pVolumeWnd, &m_pRecordWnd})
        if (*slot == w) *slot = nullptr;
    });
  m_bCreated = 1;
  return 1;
}

void TZ_UI_OSDMgr::PlaceWindow(TZ_UI_OSDEXT* w, int width) {
  if (!w) return;
  // Aligned to the right: with the picture's last pixel at 797, margin 5 and width 55, x is 738
  // and the window ends at 792, leaving 5 pixels free.
  w->Place(m_rcVideo.right() + 1 - m_nMargin - width, m_rcVideo.top() + m_nTop, width, m_nHeight);
}

int TZ_UI_OSDMgr::PlaceAll(const QRect& windowRect) {
  if (!m_bCreated) return 0;
  m_rcVideo = VideoRectOf(windowRect);
  m_bLarge = 0;
  for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pChannelWnd, m_pVolumeWnd, m_pRecordWnd})
    if (w) w->SetFontSize(0, kNormal.fontHeight, kNormal.fontWidth);
  PlaceWindow(m_pSourceWnd, m_nSourceWidth);
  PlaceWindow(m_pChannelWnd, m_nChannelWidth);
  PlaceWindow(m_pVolumeWnd, m_nVolumeWidth);
  PlaceWindow(m_pRecordWnd, m_nRecordWidth);
  return 1;
}

// Sets sizes and fonts but moves nothing; callers place windows afterwards. The channel width is
// left alone, and FollowWindow adjusts it.
void TZ_UI_OSDMgr::ApplySizeClass(int large) {
  const SizeClass& c = large ? kLarge : kNormal;
  m_bLarge = large;
  m_nMargin = c.margin;
  m_nTop = c.top;
  m_nHeight = c.height;
  m_nSourceWidth = c.source;
  m_nVolumeWidth = c.volume;
  m_nRecordWidth = c.record;
  for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pChannelWnd, m_pVolumeWnd, m_pRecordWnd})
    if (w) w->SetFontSize(large, c.fontHeight, c.fontWidth);
}

int TZ_UI_OSDMgr::FollowWindow(int large, const QRect& windowRect) {
  if (!m_bCreated) return 0;
  // Reduced to 0 or 1 so that the comparison with m_bLarge detects a real change of class.
  large = large ? 1 : 0;
  m_rcVideo = VideoRectOf(windowRect);
  if (large != m_bLarge && m_pChannelWnd) {
    const int w = m_pChannelWnd->width();
    // Channel widths are 30 less in the normal class, so 60 grows to 90 and shrinks back to 60,
    // which is also the lower limit.
    m_nChannelWidth = large ? w + 30 : std::max(60, w - 30);
    PlaceWindow(m_pChannelWnd, m_nChannelWidth);
  }
  ApplySizeClass(large);
  // Built after ApplySizeClass so that it holds the new widths. The first visible window is moved
  // and the rest wait, since the show methods place their window again.
  const std::pair<TZ_UI_OSDEXT*, int> order[] = {{m_pSourceWnd, m_nSourceWidth},
                                                 {m_pChannelWnd, m_nChannelWidth},
                                                 {m_pVolumeWnd, m_nVolumeWidth},
                                                 {m_pRecordWnd, m_nRecordWidth}};
  for (const auto& [w, width] : order)
    if (w && w->isVisible()) {
      PlaceWindow(w, width);
      break;
    }
  return 1;
}

int TZ_UI_OSDMgr::Reset() {
  if (!m_bCreated) return 0;
  HideAll();
  m_crBack = 0;
  m_crText = 0xFFFFFF;
  // Has to follow HideAll, which may show the channel name and set the state to OSD_STATE_CHANNEL.
  m_nPrevState = m_nState = OSD_STATE_NONE;
  return 1;
}

int TZ_UI_OSDMgr::HideAll() {
  if (!m_bCreated) return 0;
  for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pChannelWnd, m_pVolumeWnd})
    if (w) w->HideText();
  const TZ_UI_Config& cfg = theApp.m_config;
  if (theApp.m_nUIState == 2 && cfg.m_nSelectedSource == 0 && cfg.m_OSDEnable == 1) {
    // In TV view with lasting names, the channel's name is what stays.
    const std::wstring name = cfg.CurChannelName();
    // During a recording this shows nothing: it stores the name and makes the channel what returns
    // afterwards.
    ShowChannelText(name, cfg.m_OSDEnable);
    Libraries().ShowChannelText(name, cfg.m_OSDEnable);
  }
  // ShowChannelText leaves the record window up when it returns early, so it is hidden here in any
  // case.
  if (m_pRecordWnd) m_pRecordWnd->HideText();
  return 1;
}

int TZ_UI_OSDMgr::ShowSourceText(const std::wstring& text, int lasting) {
  if (!m_bCreated || SettingsOpen()) return 0;
  if (m_nState == OSD_STATE_RECORD) {
    // The recording's mark and time stay while it runs; the source is what
    // comes back when it ends.
    if (m_pSourceWnd) m_pSourceWnd->SetText(text);
    m_nPrevState = OSD_STATE_SOURCE;
    return 1;
  }
  for (TZ_UI_OSDEXT* w : {m_pChannelWnd, m_pVolumeWnd, m_pRecordWnd})
    if (w) w->HideText();
  if (m_pSourceWnd) {
    PlaceWindow(m_pSourceWnd, m_nSourceWidth);
    m_pSourceWnd->ShowText(lasting ? TZ_UI_OSDEXT::MODE_LASTING : TZ_UI_OSDEXT::MODE_TIMED, text, m_crBack,
                           m_crText);
  }
  m_nPrevState = m_nState;
  m_nState = OSD_STATE_SOURCE;
  return 1;
}

// Widths are for the large class; ShowChannelText takes off 30 for the normal one. "BBC1" gives
// 90, while "BBC News" has a space and 8 characters and gives 180. Letters and digits beyond 12
// are cut in *shown. Both arguments may be the same string, as n is read first and substr makes a
// new one.
int TZ_UI_OSDMgr::ChannelWidth(const std::wstring& text, std::wstring* shown) {
  const std::size_t n = text.size();
  if (shown) *shown = text;
  if (AllAlphanumeric(text)) {
    if (n <= 5) return 90;
    if (n <= 7) return 120;
    if (shown && n > 12) *shown = text.substr(0, 12);
    return 160;
  }
  if (n <= 3) return 90;
  if (n <= 5) return 120;
  if (n <= 8) return 180;
  if (n <= 10) return 210;
  return 240;
}

int TZ_UI_OSDMgr::ShowChannelText(const std::wstring& text, int lasting) {
  if (!m_bCreated || SettingsOpen()) return 0;
  if (m_nState == OSD_STATE_RECORD) {
    // However the recording started (the record button, the schedule), its
    // mark and time stay while it runs, through the channel the box then
    // reports; the name is what comes back when it ends.
    SetChannelName(text);
    m_nPrevState = OSD_STATE_CHANNEL;
    return 1;
  }
  for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pVolumeWnd, m_pRecordWnd})
    if (w) w->HideText();
  if (m_pChannelWnd) {
    PlaceWindow(m_pChannelWnd, m_nChannelWidth);
    std::wstring shown = text;
    // An unnamed channel reads "TV", except on box kind 3, where no text appears although the
    // state still becomes OSD_STATE_CHANNEL.
    if (shown.empty()) shown = theApp.m_config.m_nBoxKind == 3 ? L"" : L"TV";
    if (!shown.empty()) {
      // While the video page holds the picture, the width stays as it was and the name is shown
      // uncut.
      if (!VideoPageHoldsPicture()) {
        const int width = ChannelWidth(shown, &shown) - (m_bLarge ? 0 : 30);
        m_nChannelWidth = width;
        // Keeps the present right edge and top.
        const QRect g = m_pChannelWnd->geometry();
        m_pChannelWnd->Place(g.right() + 1 - width, g.top(), width, m_nHeight);
      }
      m_pChannelWnd->ShowText(lasting ? TZ_UI_OSDEXT::MODE_LASTING : TZ_UI_OSDEXT::MODE_TIMED, shown,
                              m_crBack, m_crText);
    }
  }
  m_nPrevState = m_nState;
  m_nState = OSD_STATE_CHANNEL;
  return 1;
}

// Changes the text without showing or moving the window. The new width takes effect when the
// window is next placed, such as when a recording ends. An empty name keeps the old text and still
// returns 1.
int TZ_UI_OSDMgr::SetChannelName(const std::wstring& text) {
  if (!m_bCreated || !m_pChannelWnd || VideoPageHoldsPicture()) return 0;
  if (text.empty()) return 1;
  m_pChannelWnd->SetText(text);
  const std::size_t n = text.size();
  const bool alnum = AllAlphanumeric(text);
  // Letters and digits fit more to a width than other texts: 5 against 3 for 90, 7 against 5 for
  // 120. Longer names get 160.
  const int width = (alnum ? n <= 5 : n <= 3) ? 90 : (alnum ? n <= 7 : n <= 5) ? 120 : 160;
  m_nChannelWidth = width - (m_bLarge ? 0 : 30);
  return 1;
}

// Turns a volume on a scale of 1000 into a percentage, rounded down: 455 gives 45 and 1000 gives
// 100. Negative values count as 0.
std::wstring TZ_UI_OSDMgr::VolumeText(int volume) {
  wchar_t buf[32];
  if (volume >= 1000) std::swprintf(buf, 32, L"VOL:%03d%%", volume * 100 / 1000);
  else std::swprintf(buf, 32, L"VOL:  %02d%%", std::max(0, volume) * 100 / 1000);
  return buf;
}

// Leaves m_nState alone, so OnPopupTimeout can still tell that a recording is running and bring
// its indicator back.
int TZ_UI_OSDMgr::ShowVolume(int volume, int mute) {
  if (!m_bCreated || SettingsOpen()) return 0;
  for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pChannelWnd, m_pRecordWnd})
    if (w) w->HideText();
  if (m_pVolumeWnd) {
    PlaceWindow(m_pVolumeWnd, m_nVolumeWidth);
    if (mute) m_pVolumeWnd->ShowText(TZ_UI_OSDEXT::MODE_POPUP, L"Mute", m_crBack, kRed);
    else m_pVolumeWnd->ShowText(TZ_UI_OSDEXT::MODE_POPUP, VolumeText(volume), m_crBack, m_crText);
  }
  return 1;
}

int TZ_UI_OSDMgr::ShowRecordIndicator(int on) {
  if (!m_bCreated || SettingsOpen()) return 0;
  if (on) {
    for (TZ_UI_OSDEXT* w : {m_pSourceWnd, m_pChannelWnd, m_pVolumeWnd})
      if (w) w->HideText();
    if (m_pRecordWnd) {
      PlaceWindow(m_pRecordWnd, m_nRecordWidth);
      m_pRecordWnd->ShowText(TZ_UI_OSDEXT::MODE_RECORD, L"00:00:00", m_crBack, kRed);
    }
    m_nPrevState = m_nState;
    m_nState = OSD_STATE_RECORD;
    return 1;
  }
  // Read before HideAll, which can go through ShowChannelText and overwrite m_nPrevState.
  const int before = m_nPrevState;
  HideAll();
  if (before == OSD_STATE_SOURCE && m_pSourceWnd) {
    PlaceWindow(m_pSourceWnd, m_nSourceWidth);
    // Restart shows the text stored last, including one set during the recording, and a timed text
    // gets its full time again.
    m_pSourceWnd->Restart();
    m_nState = OSD_STATE_SOURCE;
  } else if (before == OSD_STATE_CHANNEL && m_pChannelWnd) {
    PlaceWindow(m_pChannelWnd, m_nChannelWidth);
    m_pChannelWnd->Restart();
    m_nState = OSD_STATE_CHANNEL;
  } else if (m_nState == OSD_STATE_RECORD) {
    // The indicator is off: a later pop-up must not bring it back.
    m_nState = OSD_STATE_NONE;
  }
  return 1;
}

int TZ_UI_OSDMgr::SetRecordTime(const std::wstring& text) {
  if (!m_bCreated || !m_pRecordWnd) return 0;
  m_pRecordWnd->SetText(text);
  return 1;
}

int TZ_UI_OSDMgr::OnPopupTimeout() {
  if (!m_bCreated) return 0;
  HideAll();
  if (m_nState == OSD_STATE_RECORD && m_pRecordWnd) {
    // HideAll has hidden the indicator as well, so it is placed and shown again with the time it
    // last held.
    PlaceWindow(m_pRecordWnd, m_nRecordWidth);
    m_pRecordWnd->Restart();
  }
  return 1;
}
