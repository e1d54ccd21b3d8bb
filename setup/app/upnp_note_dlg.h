// The note after a failed UPnP test of the PC test page (dialog 144): three
// numbered reasons and a Help button that opens the wizard's own UPnP help
// page, in its language, with the system's handler for HTML files. The
// dialog stays open; OK and Cancel end it.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

class QGroupBox;
class QLabel;
class QPushButton;

// Opens a document of the program folder (a Windows-style path relative to
// it) with its associated program. Tests put a recorder in its place.
using DocumentOpener = std::function<void(const std::string& path)>;
void SetDocumentOpener(DocumentOpener opener);  // empty restores the system's
void OpenProgramDocument(const std::string& path);

// The help page of a wizard language index: eng, chs, and cht for the rest.
std::string UpnpHelpPage(int language);

class CUPnPNoteDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CUPnPNoteDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog();
  void OnHelp();

 private:
  QGroupBox* m_group = nullptr;   // 1110
  QLabel* m_notes[3] = {};        // 1107, 1108, 1109
  QPushButton* m_ok = nullptr;    // 1
  QPushButton* m_cancel = nullptr;  // 2
  QPushButton* m_help = nullptr;  // 1106
};
