// What every page of the settings sheet shares: the white page with its
// 14-pixel text font and the bold blue headings on the heading bar, the
// page's named receiver (taken when the page shows, given back when it goes,
// only while it still names the page), the wait for a box answer (controls
// and the sheet's buttons off until the reply) and the refused-permission
// message. Controls are made with their numeric ids at fixed positions.
#pragma once

#include <QFont>
#include <QPointer>

#include <initializer_list>
#include <optional>

#include <string>
#include <utility>
#include <vector>

#include "controls/control_messages.h"
#include "controls/property_sheet.h"
#include "core/receivers.h"
#include "platform/base/wintypes.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class TZ_UI_TextStatic2;

// The heading colour (COLORREF: red 0x61, green 0x99, blue 0xCD).
constexpr COLORREF kSettingsHeadingColour = 0xCD9961;
// The sheet's Apply button.
constexpr int kSheetApplyId = ID_APPLY_NOW;

class TZ_UI_SettingsPage : public CPropertyPage {
 public:
  // receiver: the replies the page takes while shown (none for a page
  // that sends no box command).
  TZ_UI_SettingsPage(UINT templateId, const char* titleKey, std::optional<TZ_UI_Receiver> receiver);
  ~TZ_UI_SettingsPage() override;

  const char* TitleKey() const { return m_psp.pszHeaderTitle.c_str(); }
  std::optional<TZ_UI_Receiver> Receiver() const { return m_receiver; }

  // True when this page is the sheet's active page.
  bool IsActivePage() const;
  // OK, Cancel and Apply of the sheet.
  void EnableSheetButtons(bool on);
  void EnableSheetApply(bool on);
  // The wait for a box answer: controls and sheet buttons off; EndWait
  // gives back what was on before.
  void BeginWait();
  void EndWait();
  bool Waiting() const { return m_bWaiting; }
  // A page whose work must not be left (a channel scan): the sheet then
  // ignores its close box.
  virtual bool Scanning() const { return false; }
  // Stores what the user changed on the page, whether it is shown or not.
  // closing: the sheet ends after it (OK), else it stays open (Apply).
  // False when the page refuses: it has said why and keeps what was typed.
  virtual bool ApplyChanges(bool closing);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Takes the page's receiver (OnSetActive of the pages that receive).
  void TakeReceiver();
  // A reply or message the page handles; the base has handled 11125 first.
  virtual LRESULT OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // Controls at fixed places (x, y, width, height), named by id.
  QLabel* AddBar(int id, int x, int y);
  TZ_UI_TextStatic2* AddHeading(int id, const char* key, const QRect& r);
  // A heading's height grown to its text in its font (a fallback font for
  // Chinese, Japanese or Korean draws taller than the template's row).
  static void FitHeadingHeight(TZ_UI_TextStatic2* h);
  QLabel* AddLabel(int id, const QString& text, const QRect& r);
  QLabel* AddKeyLabel(int id, const char* key, const QRect& r);
  QLineEdit* AddEdit(int id, const QRect& r);
  QPushButton* AddButton(int id, const QString& text, const QRect& r);
  QCheckBox* AddCheck(int id, const QString& text, const QRect& r);
  QRadioButton* AddRadio(int id, const QString& text, const QRect& r);
  QSlider* AddSlider(int id, const QRect& r);
  // The control with this id, or null.
  QWidget* Control(int id) const;
  void EnableControl(int id, bool on);
  void ShowControl(int id, bool on);
  bool IsChecked(int id) const;
  void SetCheck(int id, bool on);
  std::wstring ControlText(int id) const;
  void SetControlText(int id, const std::wstring& text);
  // Gives a keyed text to a control (labels, buttons, check boxes).
  void SetKeyText(int id, const char* key);
  // A message box with the caption "Message" and the information icon.
  int Message(const char* key, UINT type = MB_ICONINFORMATION);

  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;
  // Widens the controls whose texts do not fit (each time the page shows).
  void FitTexts();
  // A column of labels as wide as its widest text, and the fields beside
  // them starting after it and ending at fieldRight.
  void AlignColumn(std::initializer_list<int> labels, std::initializer_list<int> fields, int fieldRight);

  QFont m_fontText;
  QFont m_fontBold;

 private:
  std::optional<TZ_UI_Receiver> m_receiver;
  bool m_bWaiting = false;
  std::vector<std::pair<QPointer<QWidget>, bool>> m_savedEnabled;
  bool m_savedSheetButtons[3] = {true, true, true};
};
