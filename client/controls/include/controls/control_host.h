// What the sliders read and steer outside themselves: the application's UI
// state and settings, the player, the on-screen display and the volume
// sliders to keep in step. The application installs its host at start-up;
// until then a default host answers (logged out, time-shift on, nothing
// steered).
#pragma once

#include <vector>

class TZ_UI_New_Slider;

class TZ_UI_ControlHost {
public:
    virtual ~TZ_UI_ControlHost() = default;

    // What the main window shows: live pictures (not recorded), a recording
    // of them, a recording played from the box.
    virtual bool LiveShown() const { return false; }
    virtual bool Recording() const { return false; }
    virtual bool BoxFilePlaying() const { return false; }
    // Time-shift switched on in the settings (nonzero).
    virtual int TimeShiftOn() const { return 1; }
    // The player's source type (3 = local file).
    virtual int AVSourceType() const { return 0; }
    // The player's volume.
    virtual void SetSound(int volume) { (void)volume; }
    // The settings store's volume.
    virtual void StoreVolume(int volume) { (void)volume; }
    // The volume sliders of the main window and the full-screen pane.
    virtual std::vector<TZ_UI_New_Slider*> VolumeSliders() { return {}; }
    // The on-screen display is switched on and created.
    virtual bool OSDOn() const { return false; }
    virtual void ShowVolumeOSD(int volume) { (void)volume; }
    // Ends a mute in force (the full-screen pane presses its mute button).
    virtual void ClearMute() {}
};

// The host in use; never null.
TZ_UI_ControlHost& ControlHost();
// Installs a host (nullptr restores the default); the caller keeps ownership.
void SetControlHost(TZ_UI_ControlHost* host);
