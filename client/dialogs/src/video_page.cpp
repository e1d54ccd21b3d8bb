/*
 * Runs the video settings page: picture size, bit and frame rate, the lock, and picture sliders
 * that act on the box while they are dragged. ApplySettings loads the size, rates and lock from
 * theApp.m_config, and SendVideoFormat saves them and sends them to the box when the user
 * confirms. Picture changes go out at once through a timer that spaces them, so OnReset has to
 * send the stored values again on cancel. While the page is active the video plays in its preview
 * box, and m_bPreviewShown records that the main window must get it back.
 */
#include "dialogs/video_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "controls/check_box.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/main_window.h"
#include "core/osd.h"
#include "core/pane_links.h"
#include "core/video_box.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

constexpr int kRadioD1 = 1261;  // 1261..1264: D1, half D1, CIF, QCIF
constexpr int kRemember = 1328, kLock = 1083, kBitValue = 1151, kFrameValue = 1309, kDefault = 1345;
constexpr int kPreview = 1346;

const char* const kRadioTexts[] = {" D1: 720x480(NTSC), 720x576(PAL)", " HALF D1:480x352(NTSC), 480x352(PAL)",
                                   " CIF: 352x240(NTSC), 352x288(PAL)", " QCIF: 176x128(NTSC), 176x144(PAL)"};

// Fixes the order brightness, contrast, hue, saturation that the sliders and m_nSentPicture share
// by index. The pointers lead into the config itself, so writing through them changes the stored
// settings.
std::array<int*, 4> StorePicture(TZ_UI_Config& cfg) {
  return {&cfg.m_brightness, &cfg.m_contrast, &cfg.m_hue, &cfg.m_saturation};
}

// The picture command takes brightness, hue, saturation, contrast.
void SendPictureValues(const std::array<int, 4>& v) { Libraries().NetSndOtherSetVPParamCmd(v[0], v[2], v[3], v[1]); }

}  // namespace

// Codes 4 and 3 both check radio 0 but have different limits, so a stored code 3 shows D1 with a
// slider from 768 to 2048 kbps. A code not listed falls to the last radio.
VideoRateRange RateRangeForCode(int code) {
  switch (code) {
    case 4: return {0, 1024, 4000};
    case 3: return {0, 768, 2048};
    case 2: return {1, 768, 1536};
    case 1: return {2, 128, 1024};
    default: return {3, 64, 512};
  }
}

// Not an exact inverse of RateRangeForCode: radio 0 gives code 4, so a stored 3 comes back as 4
// and SendVideoFormat treats that as a change of size. The default also takes the -1 that
// CheckedRadio returns when nothing is checked.
VideoRadioChoice RadioChoice(int radio) {
  switch (radio) {
    case 0: return {4, 1024, 4000, 1024};
    case 1: return {2, 768, 1536, 768};
    case 2: return {1, 128, 1024, 128};
    default: return {0, 64, 512, 64};
  }
}

TZ_UI_Video_Page::TZ_UI_Video_Page() : TZ_UI_SettingsPage(3002, "TZ_S_SET_VIDEO_TITLE", TZ_UI_Receiver::VideoPage) {
  setObjectName(QStringLiteral("TZ_UI_Video_Page"));
}

TZ_UI_Video_Page::~TZ_UI_Video_Page() {
  KillTimer(GetSafeHwnd(), kPictureTimer);
  PictureBackToMainWindow();
}

void TZ_UI_Video_Page::SetTexts() {
  const std::pair<int, const char*> keyed[] = {
      {1336, "TZ_S_VIDEO_CODE_SET"}, {1340, "TZ_S_TEXT_ADJUST"},          {1357, "TZ_S_VIDEOPAGE_LASTVIDEOSIZE"},
      {1358, "TZ_S_ADJUST_BR_LOCK"}, {1123, "TZ_S_BITS_RATE"},            {1122, "TZ_S_FRAME_RATE"},
      {1341, "TZ_S_TEXT_BRIGHTNESS"}, {1342, "TZ_S_TEXT_CONTRAST"},       {1343, "TZ_S_TEXT_HUE"},
      {1344, "TZ_S_TEXT_STURATION"}, {kDefault, "TZ_S_VIDEO_DEFAULT"}};
  for (const auto& [id, key] : keyed) SetKeyText(id, key);
  // The sliders start after the longest name and end where they do.
  AlignColumn({1123, 1122}, {1119, 1118}, 265);
  AlignColumn({1341, 1342, 1343, 1344}, {1347, 1348, 1349, 1350}, 208);
}

BOOL TZ_UI_Video_Page::OnInitDialog() {
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_bVideoPageShown = 1;
  AddBar(1364, 3, 5);
  AddHeading(1336, "TZ_S_VIDEO_CODE_SET", {7, 9, 147, 15});
  for (int i = 0; i < 4; ++i) {
    QRadioButton* r = AddRadio(kRadioD1 + i, QString::fromLatin1(kRadioTexts[i]), {15, 39 + 20 * i, 260, 18});
    // clicked fires for the user but not for setChecked, so CheckRadio can set a radio without
    // OnResolution replacing the stored bit rate.
    connect(r, &QRadioButton::clicked, this, [this, i] { OnResolution(i); });
  }
  // Hidden but still present, so a stored size code of 0 has a radio to check and CheckedRadio can
  // read it back.
  ShowControl(kRadioD1 + 3, false);
  auto* remember = new TZ_UI_CheckBox(this, kRemember);
  ::SetControlId(remember, kRemember);
  remember->setGeometry(15, 103, 20, 15);
  AddLabel(1357, {}, {38, 103, 260, 15});
  auto* lock = new TZ_UI_CheckBox(this, kLock);
  ::SetControlId(lock, kLock);
  lock->setGeometry(15, 128, 20, 15);
  AddLabel(1358, {}, {38, 128, 260, 15});
  // Label widths take the longest translation ("フレームレート：").
  AddLabel(1123, {}, {15, 153, 84, 15});
  m_slBitRate = AddSlider(1119, {101, 153, 164, 20});
  AddEdit(kBitValue, {267, 153, 100, 20})->setReadOnly(true);
  AddLabel(1122, {}, {15, 173, 84, 15});
  m_slFrameRate = AddSlider(1118, {101, 173, 164, 20});
  AddEdit(kFrameValue, {267, 173, 100, 20})->setReadOnly(true);
  for (int id : {1120, 1121}) AddLabel(id, {}, {0, 0, 0, 0})->hide();
  AddBar(1365, 3, 197);
  AddHeading(1340, "TZ_S_TEXT_ADJUST", {7, 201, 147, 15});
  for (int i = 0; i < 4; ++i) {
    AddLabel(1341 + i, {}, {15, 231 + 22 * i, 61, 15});
    m_slPicture[i] = AddSlider(1347 + i, {78, 231 + 22 * i, 130, 20});
    m_slPicture[i]->setRange(0, 100);
  }
  AddButton(kDefault, {}, {80, 324, 74, 23});
  m_preview = new TZ_UI_VideoBox(this, kPreview);
  ::SetControlId(m_preview, kPreview);
  // Inside the page by a few pixels: flush with its edge the picture's
  // border was cut.
  m_preview->setGeometry(212, 229, 180, 120);
  // The idle logo is made for the main window; here it must fit the box.
  if (m_preview->m_logo.width() > 160)
    m_preview->m_logo = m_preview->m_logo.scaledToWidth(160, Qt::SmoothTransformation);
  // This combo is never shown. It carries the audio rate index from ApplySettings to
  // SendVideoFormat.
  m_cbAudio = new QComboBox(this);
  ::SetControlId(m_cbAudio, 1238);
  m_cbAudio->hide();
  SetTexts();

  const std::array<int*, 4> store = StorePicture(cfg);
  // The slider signals are connected further down, so filling in stored values neither marks the
  // page modified nor sends a command.
  for (int i = 0; i < 4; ++i) m_slPicture[i]->setValue(*store[size_t(i)]);
  ApplySettings();
  SetCheck(kRemember, cfg.m_RememberLastVideosize == 1);

  connect(lock, &QCheckBox::clicked, this, [this] {
    SetModified(TRUE);
    ApplyLockState();
  });
  connect(remember, &QCheckBox::clicked, this, [this] { SetModified(TRUE); });
  for (QSlider* s : {m_slFrameRate, m_slBitRate})
    connect(s, &QSlider::valueChanged, this, [this] {
      UpdateValueFields();
      SetModified(TRUE);
    });
  for (QSlider* s : m_slPicture) connect(s, &QSlider::valueChanged, this, [this] { OnPictureChanged(); });
  connect(static_cast<QPushButton*>(Control(kDefault)), &QPushButton::clicked, this, [this] { OnDefault(); });
  return CPropertyPage::OnInitDialog();
}

int TZ_UI_Video_Page::CheckedRadio() const {
  for (int i = 0; i < 4; ++i)
    if (auto* r = qobject_cast<const QAbstractButton*>(Control(kRadioD1 + i)); r && r->isChecked()) return i;
  return -1;
}

void TZ_UI_Video_Page::CheckRadio(int radio) {
  if (auto* r = qobject_cast<QAbstractButton*>(Control(kRadioD1 + radio))) r->setChecked(true);
}

// Signals stay blocked here so that loading does not mark the page modified. OnSetActive calls
// this too, so rates not yet applied give way to the config when the page is shown again.
void TZ_UI_Video_Page::ApplySettings() {
  TZ_UI_Config& cfg = theApp.m_config;
  {
    const QSignalBlocker block(m_cbAudio);
    m_cbAudio->clear();
    m_cbAudio->addItems({QStringLiteral("32"), QStringLiteral("64")});
    m_cbAudio->setCurrentIndex(cfg.m_nAudioRate);
  }
  const QSignalBlocker blockFrame(m_slFrameRate);
  const QSignalBlocker blockBit(m_slBitRate);
  // The size and standard the box streams now.
  m_slFrameRate->setRange(5, cfg.m_resolution.ntsc == 1 ? 30 : 25);
  const VideoRateRange range = RateRangeForCode(cfg.m_resolution.index);
  // The range goes in before the value because a slider clamps to its range: a stored 3000 kbps
  // under code 2 shows as 1536.
  m_slBitRate->setRange(range.low, range.high);
  CheckRadio(range.radio);
  m_slFrameRate->setValue(cfg.m_FrameRate);
  m_slBitRate->setValue(cfg.m_BitsRate);
  SetCheck(kLock, cfg.m_Lock != 0);
  m_bLock = cfg.m_Lock ? 1 : 0;
  ApplyLockState();
  UpdateValueFields();
}

void TZ_UI_Video_Page::UpdateValueFields() {
  SetControlText(kFrameValue, QStringLiteral("%1 fps").arg(m_slFrameRate->value()).toStdWString());
  SetControlText(kBitValue, QStringLiteral("%1 kbps").arg(m_slBitRate->value()).toStdWString());
}

// m_bLock holds the state of the box on screen. The config's m_Lock follows it in OnApply or
// ApplyChanges.
void TZ_UI_Video_Page::ApplyLockState() {
  const bool locked = IsChecked(kLock);
  m_slFrameRate->setEnabled(!locked);
  m_slBitRate->setEnabled(!locked);
  m_bLock = locked ? 1 : 0;
  for (int id : {kBitValue, kFrameValue}) ShowControl(id, !locked);
}

HWND TZ_UI_Video_Page::PreviewWnd() {
  if (!m_preview) return nullptr;
  HWND h = HandleFromObject(m_preview);
  return h ? h : RegisterWindow(m_preview, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
}

// The flag makes a second call do nothing, so OK followed by the destructor moves the picture
// once.
void TZ_UI_Video_Page::PictureBackToMainWindow() {
  if (!m_bPreviewShown) return;
  m_bPreviewShown = false;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  Libraries().ChangeVideoWindow(0, main ? HandleFromObject(main->m_videoBox) : nullptr);
}

BOOL TZ_UI_Video_Page::OnSetActive() {
  TZ_UI_Config& cfg = theApp.m_config;
  TakeReceiver();
  cfg.m_bVideoPageShown = 1;
  SetTexts();
  Libraries().ChangeVideoWindow(cfg.m_CurrAspect, PreviewWnd());
  Libraries().ReSizeWindow(cfg.m_CurrAspect);
  m_bPreviewShown = true;
  // A live picture draws itself into the box; without one the logo shows.
  m_preview->ShowLogo(Libraries().GetAVSourceType() != 1);
  {
    const std::array<int*, 4> store = StorePicture(cfg);
    for (int i = 0; i < 4; ++i) {
      // Unblocked, a setValue could run OnPictureChanged and send a mix of old and newly loaded
      // values.
      const QSignalBlocker block(m_slPicture[i]);
      m_slPicture[i]->setValue(*store[size_t(i)]);
    }
  }
  ApplySettings();
  return CPropertyPage::OnSetActive();
}

std::array<int, 4> TZ_UI_Video_Page::SliderPicture() const {
  return {m_slPicture[0]->value(), m_slPicture[1]->value(), m_slPicture[2]->value(), m_slPicture[3]->value()};
}

// Skips the command when the sliders match the last one sent. m_nSentPicture must stay in step
// with what goes out, since SendVideoFormat stores it and OnReset compares against it.
void TZ_UI_Video_Page::SendPicture() {
  m_bPicturePending = false;
  const std::array<int, 4> now = SliderPicture();
  if (now == m_nSentPicture) return;
  m_nSentPicture = now;
  SendPictureValues(now);
}

void TZ_UI_Video_Page::OnPictureChanged() {
  SetModified(TRUE);
  // At most one command per gap while a slider is dragged; the gap's end
  // sends the latest values.
  if (m_bPictureTimer) {
    m_bPicturePending = true;
    return;
  }
  SendPicture();
  // If no timer can be had the flag stays false, and the next change is sent directly.
  m_bPictureTimer = SetTimer(GetSafeHwnd(), kPictureTimer, kPictureGapMs) != 0;
}

LRESULT TZ_UI_Video_Page::OnPageMessage(UINT msg, WPARAM wParam, LPARAM) {
  TZ_UI_Config& cfg = theApp.m_config;
  switch (msg) {
    case WM_TIMER:
      if (wParam != kPictureTimer) return 0;
      // A tick that sends leaves the timer running, so the changes after it wait for another gap.
      // The first tick with nothing pending stops it.
      if (m_bPicturePending) {
        SendPicture();
      } else {
        KillTimer(GetSafeHwnd(), kPictureTimer);
        m_bPictureTimer = false;
      }
      return 0;
    case TZ_UI_MSG_VIDEO_QUALITY_OK:
      // The new size is the box's to report: its stream says so when it
      // changes, and the event bridge takes it from there.
      cfg.m_bAutoBitRate = cfg.m_Lock ? 1 : 0;
      if (TZ_UI_RavavPlayDlg* main = MainWindow()) main->ResetPanes();
      if (cfg.m_nSelectedSource == 0)
        if (TZ_UI_OSDMgr* osd = theApp.m_pOSDMgr) osd->SetChannelName(cfg.CurChannelName());
      // The new audio index counts as current once the box has accepted it. After a failure
      // m_nAudioRate keeps the old one, so the next attempt still sees a change.
      cfg.m_nAudioRate = cfg.m_nAudioRateNew;
      EndWait();
      return 0;
    case TZ_UI_MSG_VIDEO_QUALITY_FAILED:
      EndWait();
      Message("TZ_S_EXTRA_SET_VIDEO_QUALITY_FAIL");
      return 0;
    default:
      return 0;
  }
}

void TZ_UI_Video_Page::OnResolution(int radio) {
  SetModified(TRUE);
  m_slBitRate->setFocus();
  const VideoRadioChoice c = RadioChoice(radio);
  // Setting the range may already move the slider: going from D1 at 3000 to CIF clamps it to 1024,
  // and the next call puts it at 128.
  m_slBitRate->setRange(c.low, c.high);
  m_slBitRate->setValue(c.position);
  UpdateValueFields();
}

void TZ_UI_Video_Page::WritePictureKeys(const std::array<int, 4>& values, const std::wstring& file) {
  TZ_UI_Config& cfg = theApp.m_config;
  const int standard = cfg.m_resolution.ntsc == 1 ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    cfg.WriteInt(L"Video_setting", TZ_UI_Config::kPictureKeys[standard][i], values[size_t(i)],
                 file);
}

void TZ_UI_Video_Page::OnDefault() {
  for (int i = 0; i < 4; ++i) {
    // With signals blocked the four moves make one command, sent directly below. The config keeps
    // its own values until SendVideoFormat, so Cancel can bring them back.
    const QSignalBlocker block(m_slPicture[i]);
    m_slPicture[i]->setValue(kDefaultPicture[size_t(i)]);
  }
  m_nSentPicture = kDefaultPicture;
  SendPictureValues(kDefaultPicture);
  WritePictureKeys(kDefaultPicture, L".\\Setup\\property.ini");
  SetModified(TRUE);
}

void TZ_UI_Video_Page::SendVideoFormat() {
  TZ_UI_Config& cfg = theApp.m_config;
  // A change still waiting for its tick goes out first, so m_nSentPicture holds the final slider
  // values when they are stored below.
  if (m_bPicturePending) SendPicture();
  cfg.m_FrameRate = m_slFrameRate->value();
  cfg.m_BitsRate = m_slBitRate->value();
  const int chosen = RadioChoice(CheckedRadio()).code;
  cfg.m_RememberLastVideosize = IsChecked(kRemember) ? 1 : 0;
  cfg.Save();
  const int audio = m_cbAudio->currentIndex();
  cfg.m_nAudioRateNew = audio < 0 ? 0 : audio;
  const bool audioChanged = cfg.m_nAudioRateNew != cfg.m_nAudioRate;
  // With the lock on, 0 is sent in place of the rate, while the slider's value is still saved: at
  // 768 the config keeps 768 and the command carries 0.
  const int bitRate = (cfg.m_Lock || IsChecked(kLock)) ? 0 : cfg.m_BitsRate;
  const int code = TZ_UI_Resolution{chosen, cfg.m_resolution.ntsc}.BoxCode();
  const int frameRate = cfg.m_FrameRate;
  const int audioIndex = cfg.m_nAudioRateNew;
  // Captures plain copies, because the delayed call may run when this page is gone.
  auto sendFinal = [=] { Libraries().NetSndOtherSetAVFormatCmd(frameRate, bitRate, audioIndex, code, false, audioChanged); };
  // A change of size takes two commands with the same values, the flag first true and then false.
  // Otherwise the second form alone is enough.
  if (cfg.m_resolution.index != chosen) {
    Libraries().NetSndOtherSetAVFormatCmd(frameRate, bitRate, audioIndex, code, true, audioChanged);
    // The box takes the second command a moment after the first; the timer
    // is the program's own, so it fires after the sheet has closed too.
    SetTimer(nullptr, 0, kSecondFormatMs, [sendFinal](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      sendFinal();
    });
  } else {
    sendFinal();
  }
  // -1 marks that no picture command has gone out; a slider cannot give it, as its range starts at
  // 0. In that case the config's values stay as they are.
  const std::array<int*, 4> store = StorePicture(cfg);
  for (int i = 0; i < 4; ++i)
    if (m_nSentPicture[size_t(i)] != -1 && m_nSentPicture[size_t(i)] != *store[size_t(i)])
      *store[size_t(i)] = m_nSentPicture[size_t(i)];
  WritePictureKeys({cfg.m_brightness, cfg.m_contrast, cfg.m_hue, cfg.m_saturation}, cfg.m_strIniPath);
}

void TZ_UI_Video_Page::OnOK() { ApplyChanges(true); }

// The lock is taken over even from a page that is not in front, but just the active page sends
// commands.
BOOL TZ_UI_Video_Page::OnApply() {
  theApp.m_config.m_Lock = m_bLock ? 1 : 0;
  if (!IsActivePage()) return TRUE;
  ApplyChanges(false);
  return FALSE;
}

// Shared by OK and Apply. OK hands the picture back at once, while Apply keeps the preview and
// waits until OnPageMessage gets the box's answer and ends the wait.
bool TZ_UI_Video_Page::ApplyChanges(bool closing) {
  theApp.m_config.m_Lock = m_bLock ? 1 : 0;
  SendVideoFormat();
  SetModified(FALSE);
  if (closing) {
    PictureBackToMainWindow();
    return true;
  }
  Libraries().ChangeVideoWindow(theApp.m_config.m_CurrAspect, PreviewWnd());
  m_bPreviewShown = true;
  // The sheet's buttons stay off until the box answers.
  BeginWait();
  return true;
}

void TZ_UI_Video_Page::OnReset() {
  // Cancel: the box goes back to the stored picture values it was shown
  // before the sliders moved.
  TZ_UI_Config& cfg = theApp.m_config;
  const std::array<int, 4> stored = {cfg.m_brightness, cfg.m_contrast, cfg.m_hue, cfg.m_saturation};
  // After an Apply the stored values equal the sent ones, so a later Cancel sends nothing.
  if (m_nSentPicture[0] != -1 && m_nSentPicture != stored) SendPictureValues(stored);
  KillTimer(GetSafeHwnd(), kPictureTimer);
  m_bPictureTimer = false;
  m_bPicturePending = false;
}
