/*
 * Shows a frameless, skinned remote control pad and turns presses on its keys into TV key codes. A
 * button's index is its identity: it gives the control id, the rectangle in the skin, the tooltip
 * and the code. Presses arrive through the command route or as WM_COMMAND, and both end in
 * SendKey. The pad takes no keyboard input itself and passes it to the main window.
 */
#include "core/dvbt_pad.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/app.h"
#include "core/lang_text.h"
#include "core/libraries.h"
#include "core/pane_links.h"
#include "platform/ui/commands.h"
#include "platform/ui/shape.h"

namespace {

// One key's code and tooltip text id. Rows are found by position, so moving one without the skin's
// rectangles mislabels the keys.
struct DvbtKey {
  int code;
  const char* tip;
};
// In the order of the pad's skin sections, controls 40010-40037.
constexpr DvbtKey kKeys[CDvbtTVDlg::kKeyCount] = {
    {0x01, "IDS_TIPS_DVBT_KEY_1"},        {0x02, "IDS_TIPS_DVBT_KEY_2"},
    {0x03, "IDS_TIPS_DVBT_KEY_3"},        {0x04, "IDS_TIPS_DVBT_KEY_4"},
    {0x05, "IDS_TIPS_DVBT_KEY_5"},        {0x06, "IDS_TIPS_DVBT_KEY_6"},
    {0x07, "IDS_TIPS_DVBT_KEY_7"},        {0x08, "IDS_TIPS_DVBT_KEY_8"},
    {0x09, "IDS_TIPS_DVBT_KEY_9"},        {0x0A, "IDS_TIPS_DVBT_KEY_0"},
    {0x0B, "IDS_TIPS_DVBT_KEY_TELETEXT"}, {0x43, "IDS_TIPS_DVBT_KEY_SUBTITLE"},
    {0x15, "IDS_TIPS_DVBT_KEY_SET"},      {0x17, "IDS_TIPS_DVBT_KEY_RETURN"},
    {0x1B, "IDS_TIPS_DVBT_KEY_UP"},       {0x1F, "IDS_TIPS_DVBT_KEY_DOWN"},
    {0x1E, "IDS_TIPS_DVBT_KEY_LEFT"},     {0x1A, "IDS_TIPS_DVBT_KEY_RIGHT"},
    {0x10, "IDS_TIPS_DVBT_KEY_OK"},       {0x1C, "IDS_TIPS_DVBT_KEY_EPG"},
    {0x13, "IDS_TIPS_DVBT_KEY_INFO"},     {0x40, "IDS_TIPS_DVBT_KEY_FAV"},
    {0x14, "IDS_TIPS_DVBT_KEY_RADIO"},    {0x19, "IDS_TIPS_DVBT_KEY_BACK"},
    {0x0E, "IDS_TIPS_DVBT_KEY_PAUSE"},    {0x1D, "IDS_TIPS_DVBT_KEY_PGUP"},
    {0x41, "IDS_TIPS_DVBT_KEY_AUDIO"},    {0x42, "IDS_TIPS_DVBT_KEY_PGON"},
};

}  // namespace

CDvbtTVDlg::CDvbtTVDlg() {
  setObjectName(QStringLiteral("CDvbtTVDlg"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  for (int i = 0; i < kKeyCount; ++i) {
    // The dialog is the parent, so Qt deletes the buttons with it.
    m_keys[i] = new TZ_UI_ImageButton(this, kFirstKey + i);
    m_keys[i]->setFocusPolicy(Qt::NoFocus);
  }
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommands(this, [this](int id) { SendKey(id); });
  OnInitDialog();
}

// The registered procedure captures this, so the handle must not outlive the object.
CDvbtTVDlg::~CDvbtTVDlg() { UnregisterWindow(hwnd_); }

void CDvbtTVDlg::OnInitDialog() {
  resize(kWidth, kHeight);
  const SkinLayout& skin = theApp.m_config.m_skin;
  PlacePadKeys(m_keys, kKeyCount, skin.m_dvbtKeyRects, SKIN_WND_DVBT);
  // The pad's shape is its picture without the pure green round it.
  m_hRegion = RegionWithoutColour(skin.m_windowImages[SKIN_WND_DVBT][SKIN_IMG_BACKGROUND], qRgb(0, 255, 0));
  SetWindowRgn(this, m_hRegion);
  SetTexts();
}

void CDvbtTVDlg::SetTexts() {
  for (int i = 0; i < kKeyCount; ++i) m_keys[i]->setToolTip(QString::fromStdWString(LangText(kKeys[i].tip)));
}

// Gives -1 for an id outside the pad. For example, kFirstKey + 9 reads row 9 and gives 0x0A, while
// kFirstKey + kKeyCount is already out of range.
int CDvbtTVDlg::KeyCode(int id) {
  if (id < kFirstKey || id >= kFirstKey + kKeyCount) return -1;
  return kKeys[id - kFirstKey].code;
}

bool CDvbtTVDlg::SendKey(int id) {
  const int code = KeyCode(id);
  if (code < 0) return false;
  return SendTVKey(code);
}

LRESULT CDvbtTVDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_COMMAND: SendKey(LOWORD(wParam)); return 0;
    default: return 0;
  }
}

void CDvbtTVDlg::paintEvent(QPaintEvent*) {
  // The window's shape already leaves out the green round the pad.
  QPainter p(this);
  PaintPadFace(p, SKIN_WND_DVBT, false);
}

void CDvbtTVDlg::mousePressEvent(QMouseEvent* e) {
  // Dragged by any point.
  QDialog::mousePressEvent(e);
  DragByPress(this, e);
}

void CDvbtTVDlg::keyPressEvent(QKeyEvent* e) {
  // QDialog's own handler is not called, so Escape does not close the pad by itself.
  ForwardKeyToMainWindow(e);
  e->accept();
}
