// The channel region page (156): seven regions and, for the chosen one, its
// cable operators; opened on the box's own choice, Finish sends the choice
// and ends the wizard.
#pragma once

#include <array>
#include <vector>

#include "dozari_page.h"

class QLabel;
class QListWidget;

struct CableRegion {
  const wchar_t* name;
  std::vector<const wchar_t*> operators;
};
// The regions in list order, each with its operators in list order.
const std::array<CableRegion, 7>& CableRegions();

class CChSelectPage : public CDozariPage {
  Q_OBJECT
 public:
  CChSelectPage();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;

  // The region list's selection changed.
  void OnRegionChanged();

  QListWidget* m_regions = nullptr;    // 1164
  QListWidget* m_operators = nullptr;  // 1165

 private:
  void FillOperators(int region);

  QLabel* m_regionHead = nullptr;    // 1166
  QLabel* m_operatorHead = nullptr;  // 1167
};
