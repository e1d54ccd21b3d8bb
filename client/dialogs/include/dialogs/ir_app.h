// The infra-red profiles as the program uses them: the current login's
// profile slot, its mapping and its history.ini key, and the receivers of
// the box's IR table (the main window after login, the learn page, a
// download into a file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/remoter_mapping.h"
#include "net/requests.h"
#include "platform/base/wintypes.h"
#include "platform/ui/prompter.h"

class QWidget;

// The slot of the current box kind and selected source; none on a box of
// kind 2 with a source other than AV or CAM.
std::optional<IRProfileSlot> CurrentProfileSlot();
// The settings store's mapping of a slot.
TZ_UI_RemoterMapping& MappingOf(const IRProfileSlot& slot);
// The current slot's mapping, or null without a slot.
TZ_UI_RemoterMapping* CurrentMapping();

// [Profile Setting] of the current box's history.ini.
std::wstring ReadProfileKey(const wchar_t* key);
void WriteProfileKey(const wchar_t* key, const std::wstring& name);
// The profile name stored for the current slot; empty without a slot.
std::wstring StoredProfileName();

// Opens the current box's .rpl file into g_irProfileSet.
int OpenBoxProfiles();

// The table bytes of the TZ_UI_MSG_RM_IR_TABLE message being handled (none
// when it carries none).
std::vector<std::uint8_t> IRTableOfMessage();

enum class IRTableReceiver { MainWindow, LearnPage };
// Runs the receivers' sequence over a table reply: the profiles go into
// g_irProfileSet and its file, the names into history.ini and the mappings
// are reloaded. false, with nothing changed, when the table is damaged.
bool ReceiveIRTable(const std::vector<std::uint8_t>& table, IRTableReceiver who);
// Every profile of a table reply into a set of its own, saved to path; the
// program's set, mappings and file stay as they are. false when the table is
// damaged or the file cannot be written.
bool SaveIRTableToFile(const std::vector<std::uint8_t>& table, const std::wstring& path);

// The text key of an upload the set cannot make; null when it can, and for
// a name the box cannot take, which is told with the name
// (TellBoxNameRefused, core/box_text_told.h).
const char* UploadRefusalKey(IRUploadRefusal why);

// Names the profile an IR command is for: the box's own bytes of a name it
// gave, else the name in the code page (FitIRProfileName). False for a
// name that cannot go: the user is told why (over `parent`), and the
// command is not sent.
bool NameProfile(rm_cmd& cmd, const std::wstring& name, QWidget* parent);

// The information box with the caption "Message" and a keyed text.
void IRMessage(QWidget* parent, const char* key, UINT type = MB_ICONINFORMATION);
