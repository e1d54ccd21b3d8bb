// What every page of the wizard shares: its sheet (checked to be the
// wizard frame), the button and jump conventions, the set-up client, keyed
// message boxes and the wait cursor.
#pragma once

#include <QColor>
#include <QSize>

#include <optional>
#include <string>

#include "controls/property_sheet.h"
#include "platform/ui/prompter.h"
#include "setup/net_info.h"

class CBoxSetupClient;
class CWizardFrame;
class QWidget;

// The size every page of the wizard is laid out in.
inline constexpr QSize kWizardPageSize(560, 420);

// Colours the pages draw their information texts in.
inline const QColor kInfoBack(174, 238, 238);
inline const QColor kInfoBlue(0, 0, 170);
// Red a shade darker than RGB(255,0,0), which read at 3.1:1 on the cyan.
inline const QColor kInfoRed(180, 0, 0);
inline const QColor kInfoGreen(0, 100, 0);

// Message box captions.
inline constexpr const wchar_t* kCaptionDozari = L"Dozari";
inline constexpr const wchar_t* kCaptionGuide = L"Zira Guide";

class CDozariPage : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CDozariPage(UINT nIDTemplate);

 protected:
  // The sheet when it is the wizard frame, else null (posts and jumps are
  // then skipped).
  CWizardFrame* Frame() const;
  // Posts PSM_SETWIZBUTTONS with the mask to the sheet.
  void PostWizButtons(DWORD mask);
  // Leaves for the member page (the handler then returns -1).
  void JumpTo(CPropertyPage* page);
  CBoxSetupClient* Client() const;
  // A message box with the key's text.
  int Message(const char* key, const wchar_t* caption = kCaptionDozari, UINT type = MB_OK);
  // After a search: tells the user when the address helper ran out of time,
  // or left a temporary address it was to take away.
  void TellAddressHelper();
  // The end of a Finish that sent the box a setting it does not answer:
  // told it went out, the wizard ends (TRUE); not sent, the page stays.
  BOOL SentOrRetry(bool sent);
  // Colours a read-only information box: text on the pages' light blue.
  static void SetInfoColours(QWidget* box, const QColor& text);
  // A progress bar in a sunken frame, so its empty part shows on the page.
  static QWidget* Framed(QWidget* bar);
};

// Tells over `parent` what the address helper did not do: it ran out of
// time and was ended, or it did not take temporary addresses away (what
// stays, and why).
void TellAddressHelper(QWidget* parent, bool late, const std::optional<AddressHelperRefusal>& refused);

// The wait cursor over a blocking exchange; Restore ends it early (before a
// message box).
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor() { Restore(); }
  void Restore();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  bool m_on = true;
};
