// The Video page: the box's encoder format (picture size, frame rate, bit
// rate or automatic bit rate), sent with OK or Apply, and its picture values
// (brightness, contrast, hue, saturation), sent while the sliders move. While
// it is the active page the live picture shows in its preview box.
#pragma once

#include <array>

#include "dialogs/settings_page.h"
#include "platform/ui/timers.h"

class QComboBox;
class QSlider;
class TZ_UI_VideoBox;

// Bit-rate range (kbit/s) and radio for a resolution code the box runs.
struct VideoRateRange {
  int radio;  // 0 D1, 1 half D1, 2 CIF, 3 QCIF
  int low, high;
};
VideoRateRange RateRangeForCode(int code);
// The code a radio stores and sends (before the 525-line offset) and the
// range and position the bit-rate slider takes when the user picks it.
struct VideoRadioChoice {
  int code, low, high, position;
};
VideoRadioChoice RadioChoice(int radio);

class TZ_UI_Video_Page : public TZ_UI_SettingsPage {
 public:
  static constexpr UINT_PTR kPictureTimer = 2;
  static constexpr UINT kPictureGapMs = 100;
  static constexpr UINT kSecondFormatMs = 100;
  // The picture defaults: brightness, contrast, hue, saturation.
  static constexpr std::array<int, 4> kDefaultPicture = {35, 57, 50, 57};

  TZ_UI_Video_Page();
  ~TZ_UI_Video_Page() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnApply() override;
  bool ApplyChanges(bool closing) override;
  void OnOK() override;
  void OnReset() override;

  void OnLock();
  void OnResolution(int radio);
  void OnDefault();
  // A picture slider moved: the box gets the values now, or at the next gap.
  void OnPictureChanged();

  QSlider* m_slPicture[4] = {};  // brightness, contrast, hue, saturation
  QSlider* m_slFrameRate = nullptr;
  QSlider* m_slBitRate = nullptr;
  QComboBox* m_cbAudio = nullptr;
  TZ_UI_VideoBox* m_preview = nullptr;
  std::array<int, 4> m_nSentPicture = {-1, -1, -1, -1};
  int m_bLock = 0;
  // The resolution radio checked (0 D1, 1 half D1, 2 CIF, 3 QCIF), -1 none.
  int CheckedRadio() const;

 protected:
  LRESULT OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void SetTexts();
  void CheckRadio(int radio);
  void ApplySettings();
  void ApplyLockState();
  void UpdateValueFields();
  void SendPicture();
  void SendVideoFormat();
  void WritePictureKeys(const std::array<int, 4>& values, const std::wstring& file);
  std::array<int, 4> SliderPicture() const;
  HWND PreviewWnd();
  void PictureBackToMainWindow();
  bool m_bPicturePending = false;
  bool m_bPictureTimer = false;
  bool m_bPreviewShown = false;
};
