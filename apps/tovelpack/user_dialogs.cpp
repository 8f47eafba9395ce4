// The real file dialogs and message boxes.
#include "apps/tovelpack/user_dialogs.h"

#include "apps/tovelpack/about_dlg.h"

#include <QFileDialog>
#include <QMessageBox>

QString QtUserDialogs::OpenFileName(QWidget* parent, const QString& filter) {
    // The open dialog accepts existing files only.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString QtUserDialogs::SaveFileName(QWidget* parent, const QString& filter) {
    // No extension is added to the chosen name; overwriting is confirmed by the dialog.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtUserDialogs::AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtUserDialogs::ShowAbout(QWidget* parent) {
    CAboutDlg dialog(parent);
    dialog.exec();
}
