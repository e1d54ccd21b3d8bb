/*
 * Dialog base that keeps an ID and object name; DoModal returns the current prompter's result.
 */
#include "core/modal_dialog.h"

#include "platform/ui/prompter.h"

TZ_UI_ModalDialog::TZ_UI_ModalDialog(const char* className, int dialogId, QWidget* parent)
    : QDialog(parent), dialogId_(dialogId) {
  setObjectName(QString::fromLatin1(className));
}

int TZ_UI_ModalDialog::DoModal() { return CurrentPrompter().RunModal(this); }
