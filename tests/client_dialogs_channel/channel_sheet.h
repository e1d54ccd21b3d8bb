// The Channel page in the settings sheet as the program opens it, driven as
// the user drives it (a rename typed in place, the Load and Save menus):
// what the roads over the program's windows and the simulated box share.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "controls/name_edits.h"
#include "dialogs/channel_page.h"
#include "dialogs/set_sheet.h"
#include "platform/ui/commands.h"

class ChannelSheet {
 public:
  using P = TZ_UI_Channel_Page;

  ~ChannelSheet() { CloseSheet(); }
  // The settings sheet as the program opens it, on its Channel page.
  void OpenPage() {
    SetSettingsPageMaker(SettingsPageKind::Channel, [] { return std::make_unique<P>(); });
    sheet_ = std::make_unique<TZ_UI_Set_Sheet>(L"Settings", nullptr, 1);
    sheet_->Create();
    sheet_->show();
    page_ = dynamic_cast<P*>(sheet_->PageOf(SettingsPageKind::Channel));
    ASSERT_NE(page_, nullptr);
    ASSERT_EQ(sheet_->GetActivePage(), page_);
  }
  void CloseSheet() {
    sheet_.reset();
    page_ = nullptr;
    SetSettingsPageMaker(SettingsPageKind::Channel, nullptr);
  }
  QTreeWidget* List() const { return FindControlAs<QTreeWidget>(page_, P::IDC_LIST); }
  // A double click on a row's name, the new name typed, then Enter.
  void RenameInPlace(int row, const QString& text) {
    ASSERT_NO_FATAL_FAILURE(OpenRename(row));
    TZ_UI_EditName* edit = page_->m_pEditName;
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // A double click on the row's name opens its rename.
  void OpenRename(int row) {
    const QRect name = List()->visualItemRect(List()->topLevelItem(row));
    const QPoint at(List()->columnViewportPosition(1) + 4, name.center().y());
    QWidget* view = List()->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(view, &twice);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    ASSERT_TRUE(page_->m_bEditing) << "no rename started";
  }
  void Click(int id) {
    QTest::mouseClick(FindControlAs<QAbstractButton>(page_, id), Qt::LeftButton);
  }
  void ClickSheet(int id) { QTest::mouseClick(sheet_->GetButton(id), Qt::LeftButton); }

  std::unique_ptr<TZ_UI_Set_Sheet> sheet_;
  P* page_ = nullptr;
};
