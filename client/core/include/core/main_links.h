// What the main window asks of the two libraries, behind one narrow
// interface: production forwards to the application's managers (absent ones
// answer as a quiet success), tests install their own.
#pragma once

#include <string>

class TZ_UI_MainLinks {
 public:
  virtual ~TZ_UI_MainLinks() = default;
  // Network library.
  virtual bool SetSource(char letter, int force) = 0;
  virtual bool SendTVCmd(int type, int freq, int channelId) = 0;
  // A DVB-T pad key (tv_cmd type 6 with the key's code).
  virtual bool SendTVKey(int keyCode) {
    (void)keyCode;
    return false;
  }
  virtual int GetChgTvChid(int id) = 0;
  virtual void TearDown() = 0;
  // Player library.
  virtual long SetSound(long volume, int mute) = 0;
  virtual long Release() = 0;
  virtual void ChangeSource() = 0;
  virtual void ChangeChannel() = 0;
  virtual void ShowChannelText(const std::wstring& text, int enable) = 0;
  virtual void ShowChangeSourceText(const std::wstring& text) = 0;
  virtual void ReSizeWindow(int ratioMode) = 0;
};

// The links in use (production unless a test installed others).
TZ_UI_MainLinks& MainLinks();
// Installs links (nullptr restores production); the caller keeps ownership.
void SetMainLinks(TZ_UI_MainLinks* links);
