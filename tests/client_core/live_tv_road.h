// The start of the roads that play beside live TV: the main window over the
// real libraries, logged in to a simulated box on loopback that streams the
// given media, with a record folder of its own for the play list.
#pragma once

#include <QTest>

#include <filesystem>
#include <string>
#include <string_view>

#include "../net/loopback_settings.h"
#include "net/boxid.h"
#include "platform/base/paths.h"
#include "windows_over_libraries.h"

class LiveTvRoad : public WindowsOverLibraries {
 protected:
  // `boxId` is the six characters before the check symbols.
  void StartLiveTv(const char* address, std::wstring_view boxId, const boxsim::AvMedia& media) {
    ASSERT_NO_FATAL_FAILURE(StartWithProgramFiles());
    boxsim::BoxSimOptions opt;
    opt.address = address;
    opt.lan = false;
    opt.boxId = std::string(boxId.begin(), boxId.end());
    ASSERT_TRUE(sim_.Start(opt));
    sim_.av.StartStream(media, boxsim::AvStreamOptions{});
    StartManagers(LoopbackNetSettings());
    StartFromLiveTvSettings();
    TZ_UI_Config& c = theApp.m_config;
    c.m_nBoxVersionClass = 0;
    c.m_OSDEnable = 0;
    c.m_RecordPath = WideFromPath(Records());
    std::filesystem::create_directories(Records());
    id_ = BoxIdCheckSymbols(boxId);
    RememberDirectLink(id_, address, sim_.RtspPort());
    OpenWindows();
  }
  void TearDown() override {
    if (!dlg_) return;
    WindowsOverLibraries::TearDown();
    sim_.Stop();
    theApp.m_nFileListTarget = -1;
  }

  std::filesystem::path Records() const { return folder_.dir() / "record"; }
  void Command(int id) { SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }

  // Shows the play list, finds `name` of the record folder in it and
  // selects it, as the user does before pressing Enter; "" or why not.
  std::string SelectInPlayList(const std::filesystem::path& name) {
    if (!dlg_->m_bPlayListShown) Command(40001);
    playList_->ScanRecordFolder();
    for (int r = 0; r < playList_->m_list->GetCount(); ++r)
      if (playList_->m_list->item(r)->text().toStdWString() == WideFromPath(name)) {
        playList_->m_list->SetCurSel(r);
        return {};
      }
    return name.string() + " is not in the play list";
  }

  boxsim::BoxSim sim_;
};
