/*
 * Builds a dialog of three wrapped notes with Help, OK and Cancel, and opens program documents for
 * it. Button commands arrive by id at one handler set up in the constructor; OK and Cancel close
 * the dialog, while Help picks a page by language and passes it to OpenProgramDocument(). That
 * function uses the opener stored by SetDocumentOpener() when there is one and the system's
 * handler otherwise.
 */
#include "upnp_note_dlg.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/base/paths.h"
#include "platform/ui/host_files.h"
#include "platform/base/wintypes.h"
#include "platform/ui/commands.h"
#include "setup/texts.h"

namespace {

// A local static is built on first use, so the opener exists however early SetDocumentOpener() is
// called.
DocumentOpener& Opener() {
  static DocumentOpener opener;
  return opener;
}

QString T(const wchar_t* key) { return QString::fromStdWString(GetText(key)); }

}  // namespace

void SetDocumentOpener(DocumentOpener opener) { Opener() = std::move(opener); }

void OpenProgramDocument(const std::string& path) {
  if (Opener()) return Opener()(path);
  // What the system's handler makes of a missing page is its own.
  QDesktopServices::openUrl(UrlOfHostPath(ResolvePath(path)));
}

std::string UpnpHelpPage(int language) {
  switch (language) {
    case 0: return ".\\helphtml\\UPnPHelp_eng.html";
    case 1: return ".\\helphtml\\UPnPHelp_chs.html";
    default: return ".\\helphtml\\UPnPHelp_cht.html";
  }
}

CUPnPNoteDlg::CUPnPNoteDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CUPnPNoteDlg"));
  setWindowTitle(QStringLiteral("Dozari"));
  auto* layout = new QVBoxLayout(this);
  m_group = new QGroupBox(this);
  SetControlId(m_group, 1110);
  auto* notes = new QVBoxLayout(m_group);
  const int ids[3] = {1107, 1108, 1109};
  for (int i = 0; i < 3; ++i) {
    m_notes[i] = new QLabel(m_group);
    SetControlId(m_notes[i], ids[i]);
    m_notes[i]->setWordWrap(true);
    notes->addWidget(m_notes[i]);
  }
  layout->addWidget(m_group);
  auto* buttons = new QHBoxLayout;
  m_help = new QPushButton(this);
  SetControlId(m_help, 1106);
  m_ok = new QPushButton(this);
  SetControlId(m_ok, 1);
  m_ok->setDefault(true);
  m_cancel = new QPushButton(this);
  SetControlId(m_cancel, 2);
  buttons->addWidget(m_help);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  setFixedWidth(420);
  RouteCommands(this, [this](int id) {
    if (id == 1) accept();
    if (id == 2) reject();
    if (id == 1106) OnHelp();
  });
  // Comes last because it writes into the widgets made above; QDialog has no such hook, so the
  // constructor calls it itself.
  OnInitDialog();
}

BOOL CUPnPNoteDlg::OnInitDialog() {
  m_group->setTitle(T(L"IDS_STC_UPNP_NOTEGD"));
  m_notes[0]->setText(T(L"IDS_STC_UPNP1GD"));
  m_notes[1]->setText(T(L"IDS_STC_UPNP2GD"));
  m_notes[2]->setText(T(L"IDS_STC_UPNP3GD"));
  m_ok->setText(T(L"IDS_OK"));
  m_cancel->setText(T(L"IDS_CANCEL"));
  m_help->setText(T(L"IDS_HELP"));
  return TRUE;
}

void CUPnPNoteDlg::OnHelp() { OpenProgramDocument(UpnpHelpPage(g_TextMap.m_nLanguage)); }
