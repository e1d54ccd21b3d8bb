/*
 * Shows a fixed table of cable regions and operators in two linked lists. The row numbers
 * themselves are the values exchanged with the set-up client: its stored pair picks the opening
 * rows, and Finish sends the current rows back. Choosing a region refills the operator list, so an
 * operator number has a meaning only together with its region.
 */
#include "ch_select_page.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

#include "platform/ui/commands.h"
#include "setup/box_setup_client.h"
#include "setup/texts.h"

namespace {

constexpr int kItemHeight = 27;

// Arial of the given cell height, as the page's fonts are made.
QFont PageFont(int cellHeight, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  // In whole numbers: a cell of 23 gives 19 pixels, one of 21 gives 18.
  f.setPixelSize(cellHeight * 6 / 7);  // the em inside a cell of that height
  f.setBold(bold);
  return f;
}

}  // namespace

// The order is data: a position here is the number sent to the box, so moving or inserting a name
// changes what every later row in that list stands for. The table is built on the first call and
// lives until the program ends, so callers may keep the reference.
const std::array<CableRegion, 7>& CableRegions() {
  static const std::array<CableRegion, 7> regions = {{
      {L"台北市",
       {L"金頻道有線電視", L"長德有線電視", L"萬象有線電視", L"大安文山有線電視", L"寶福有線電視",
        L"聯維有線電視", L"陽明山有線電視", L"麗冠有線電視", L"新台北有線電視"}},
      {L"新北市",
       {L"永佳樂/紅樹林有線電視", L"大豐有線電視", L"台灣數位寬頻", L"新視波/家和有線電視",
        L"興雙和有線電視", L"全聯/新唐城有線電視", L"天外天有線電視", L"新店有線電視", L"觀天下有線電視"}},
      {L"桃竹苗地區",
       {L"北桃園有線電視", L"北健有線電視", L"南桃園有線電視", L"北視", L"新竹振道有線電視",
        L"信和有線電視", L"吉元有線電視"}},
      {L"中彰投地區",
       {L"西海岸有線電視", L"豐盟有線電視", L"大屯有線電視", L"威達有線電視", L"群健有線電視",
        L"新頻道有線電視", L"三大有線電視", L"中投有線電視"}},
      {L"雲嘉南地區",
       {L"佳聯有線電視", L"北港有線電視", L"國聲有線電視", L"大揚有線電視", L"世新有線電視",
        L"新永安有線電視", L"南天有線電視", L"雙子星有線電視", L"三冠王有線電視"}},
      {L"高屏地區",
       {L"南國有線電視", L"鳳信有線電視", L"慶聯有線電視", L"大信有線電視", L"港都有線電視",
        L"大高雄有線電視", L"觀昇有線電視", L"屏南有線電視"}},
      {L"基隆/外島/東部",
       {L"吉隆有線電視", L"澎湖有線電視", L"名城事業有線電視", L"聯禾有線電視", L"洄瀾有線電視",
        L"東亞有線電視", L"東台有線電視"}},
  }};
  return regions;
}

CChSelectPage::CChSelectPage() : CDozariPage(156) {}

BOOL CChSelectPage::OnInitDialog() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 14, 16, 10);
  grid->setHorizontalSpacing(16);
  m_regionHead = new QLabel(this);
  SetControlId(m_regionHead, 1166);
  m_operatorHead = new QLabel(this);
  SetControlId(m_operatorHead, 1167);
  m_regions = new QListWidget(this);
  SetControlId(m_regions, 1164);
  m_operators = new QListWidget(this);
  SetControlId(m_operators, 1165);
  for (QLabel* head : {m_regionHead, m_operatorHead}) head->setFont(PageFont(23, true));
  for (QListWidget* list : {m_regions, m_operators}) list->setFont(PageFont(21, false));
  grid->addWidget(m_regionHead, 0, 0);
  grid->addWidget(m_operatorHead, 0, 1);
  grid->addWidget(m_regions, 1, 0);
  grid->addWidget(m_operators, 1, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);
  m_regionHead->setText(QString::fromStdWString(GetText(L"IDS_STC_DISTRICT")));
  m_operatorHead->setText(QString::fromStdWString(GetText(L"IDS_STC_CH")));

  for (const CableRegion& r : CableRegions()) {
    auto* item = new QListWidgetItem(QString::fromWCharArray(r.name), m_regions);
    item->setSizeHint(QSize(0, kItemHeight));
  }
  const CBoxSetupClient* client = Client();
  // Without a client the page opens on the first region and its first operator.
  const std::uint32_t region = client ? client->m_nRegion : 0;
  // Compared unsigned, so a stored 7 or 0xFFFFFFFF is out of range and leaves no row selected.
  m_regions->setCurrentRow(region < CableRegions().size() ? static_cast<int>(region) : -1);
  // Filled by hand because the change signal is not connected yet; the operator row below needs
  // the list's count.
  FillOperators(m_regions->currentRow());
  const std::uint32_t op = client ? client->m_nOperator : 0;
  m_operators->setCurrentRow(op < static_cast<std::uint32_t>(m_operators->count()) ? static_cast<int>(op) : -1);
  // Connected only after both opening rows are set, so that building the page does not run
  // OnRegionChanged.
  connect(m_regions, &QListWidget::currentRowChanged, this, [this] { OnRegionChanged(); });
  CPropertyPage::OnInitDialog();
  return TRUE;
}

void CChSelectPage::FillOperators(int region) {
  // Cleared before the range check, so region -1 leaves an empty list instead of the last region's
  // operators.
  m_operators->clear();
  if (region < 0 || region >= static_cast<int>(CableRegions().size())) return;
  for (const wchar_t* name : CableRegions()[static_cast<std::size_t>(region)].operators) {
    auto* item = new QListWidgetItem(QString::fromWCharArray(name), m_operators);
    item->setSizeHint(QSize(0, kItemHeight));
  }
}

void CChSelectPage::OnRegionChanged() {
  const int region = m_regions->currentRow();
  FillOperators(region);
  // The box's own operator when the box's region is chosen again.
  const CBoxSetupClient* client = Client();
  // Another region starts on its first operator. Going back to the box's region restores the box's
  // operator, or no row if that number is beyond the list.
  int op = 0;
  if (client && region >= 0 && static_cast<std::uint32_t>(region) == client->m_nRegion)
    op = client->m_nOperator < static_cast<std::uint32_t>(m_operators->count()) ? static_cast<int>(client->m_nOperator)
                                                                                : -1;
  m_operators->setCurrentRow(m_operators->count() > 0 ? op : -1);
}

BOOL CChSelectPage::OnSetActive() {
  PostWizButtons(PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

BOOL CChSelectPage::OnWizardFinish() {
  // No selection goes out as -1.
  const auto region = static_cast<std::uint32_t>(m_regions->currentRow());
  // The cast turns row -1 into 0xFFFFFFFF; the third region with its first operator goes out as 2
  // and 0.
  const auto op = static_cast<std::uint32_t>(m_operators->currentRow());
  CBoxSetupClient* client = Client();
  // FALSE keeps the wizard open, so the choice can be sent again after a failure.
  if (!client || !client->SendChannelRegion(region, op)) {
    Message("IDS_SET_FAIL_RETRY", kCaptionDozari, MB_ICONINFORMATION);
    return FALSE;
  }
  return TRUE;
}
