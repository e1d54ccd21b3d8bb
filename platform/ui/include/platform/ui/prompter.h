// Every message box, question, modal dialog run, file/folder picker and
// popup menu goes through the Prompter. Production shows Qt dialogs; tests
// install a ScriptedPrompter that records what was asked (with the text key
// when the caller gave one) and answers from a script, so no handler blocks.
#pragma once

#include <QPoint>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

class QDialog;
class QMenu;
class QWidget;

// Message box buttons and icons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;  // the second button (No, Cancel) is the default
// The box belongs to the session it asks about (a question about the box
// while logged in): EndSessionPrompts ends it.
constexpr UINT MB_SESSION = 0x00100000;
// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct PromptRecord {
  enum Kind { Message, Modal, OpenFile, SaveFile, Folder, Menu };
  Kind kind = Message;
  std::wstring text;     // message text, or the picker's title
  std::wstring caption;  // message caption, or the picker's start folder
  std::string key;       // text key the text came from, when known
  UINT type = 0;         // message box type
  std::string dialog;    // modal dialog: its class name (objectName when set)
  std::wstring suffix;   // save dialog: the suffix a bare name gets
  const QWidget* over = nullptr;  // the window a message box is placed over
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption,
                         UINT type, const std::string& key) = 0;
  // Runs the dialog modally and returns its result code.
  virtual int RunModal(QDialog* dialog) = 0;
  // filter as Qt's name filter ("Video (*.mp4)"); nullopt when cancelled.
  virtual std::optional<std::wstring> OpenFile(QWidget* parent, const std::wstring& title,
                                               const std::wstring& folder,
                                               const std::wstring& filter) = 0;
  // Several files at once, in the dialog's order; empty when cancelled.
  virtual std::vector<std::wstring> OpenFiles(QWidget* parent, const std::wstring& title,
                                              const std::wstring& folder, const std::wstring& filter) = 0;
  // path: the folder and the offered name; suffix (without the dot) is added
  // to a name typed without one before the dialog asks whether to replace
  // an existing file.
  virtual std::optional<std::wstring> SaveFile(QWidget* parent, const std::wstring& title,
                                               const std::wstring& path,
                                               const std::wstring& filter,
                                               const std::wstring& suffix) = 0;
  virtual std::optional<std::wstring> PickFolder(QWidget* parent, const std::wstring& title,
                                                 const std::wstring& folder) = 0;
  // Shows the menu and returns the id (ControlId of the chosen action's
  // objectName, or its data() as int) of the chosen item, 0 for none.
  virtual int PopupMenu(QWidget* parent, QMenu* menu, QPoint globalPos) = 0;
};

Prompter& CurrentPrompter();
void SetPrompter(Prompter* prompter);  // nullptr restores the Qt dialogs
// The Qt dialogs themselves, whichever prompter is installed.
Prompter& QtDialogs();

// The program is ending. Every modal run, message box, file picker and
// popup menu open now ends at once, as if cancelled, except the one of
// `keep` (the window whose own closing ends the run); from now on the Qt
// prompts show nothing and answer at once as Escape would (IDOK for a box
// with OK alone, IDNO for yes/no, else IDCANCEL; no file, no menu item).
// A handler that goes on after its prompt thus never waits for a click
// nobody makes. ResumePrompts undoes it (tests).
void EndPromptsForQuit(QWidget* keep);
void ResumePrompts();

// The session ended (the link to the box is gone, or the user logged out):
// every message box of type MB_SESSION open now ends as Escape would end it
// (IDNO for yes/no, IDCANCEL for OK/Cancel, IDOK for OK alone), so nothing
// acts on a question about a session that is over.
void EndSessionPrompts();

// Shortcut: a message box through the current prompter.
int ShowMessage(QWidget* parent, const std::wstring& text, const std::wstring& caption,
                UINT type = MB_OK, const std::string& key = {});

class ScriptedPrompter : public Prompter {
 public:
  // Answers, used in order by the next prompts of any kind that takes an int
  // (message boxes, modal runs, menus). When the queue is empty: message
  // boxes answer IDOK (IDYES for yes/no), modal runs IDCANCEL, menus 0.
  std::deque<int> answers;
  // Paths handed out by the pickers in order; empty queue = cancelled.
  std::deque<std::wstring> paths;
  // What the next multiple choices hand out, in order; when none is queued a
  // multiple choice takes one path of `paths`.
  std::deque<std::vector<std::wstring>> pathLists;
  // Called with a modal dialog before it "runs"; its result (when set) is
  // the dialog's result. Lets a test drive the dialog's widgets.
  std::function<std::optional<int>(QDialog*)> onModal;

  std::vector<PromptRecord> records;

  int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption,
                 UINT type, const std::string& key) override;
  int RunModal(QDialog* dialog) override;
  std::optional<std::wstring> OpenFile(QWidget* parent, const std::wstring& title,
                                       const std::wstring& folder,
                                       const std::wstring& filter) override;
  std::vector<std::wstring> OpenFiles(QWidget* parent, const std::wstring& title, const std::wstring& folder,
                                      const std::wstring& filter) override;
  std::optional<std::wstring> SaveFile(QWidget* parent, const std::wstring& title,
                                       const std::wstring& path,
                                       const std::wstring& filter,
                                       const std::wstring& suffix) override;
  std::optional<std::wstring> PickFolder(QWidget* parent, const std::wstring& title,
                                         const std::wstring& folder) override;
  int PopupMenu(QWidget* parent, QMenu* menu, QPoint globalPos) override;

  // The message boxes shown so far.
  std::vector<PromptRecord> messages() const;

 private:
  std::optional<int> next();
  std::optional<std::wstring> nextPath();
};
