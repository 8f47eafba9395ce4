// The real dialogs of the simulator.
#include "apps/pelliard/shell_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace orv::frontend {

// The translator is parented to application, so the application owns it. It is deleted here only
// when loading fails.
bool install_qt_chinese(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

// Example: "/games/tetris" (no extension) is not a folder, so the dialog opens in /games with
// "tetris" in the name field.
QString QtShellDialogs::ChooseProgram(QWidget* parent, const QString& proposed) {
    QFileDialog dialog(parent, QStringLiteral("打开Morvane文件"));
    // A proposed name without its extension is offered in the folder it lies in.
    const QFileInfo info(proposed);
    if (info.isDir()) {
        dialog.setDirectory(proposed);
    } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    dialog.setNameFilters(
        {QStringLiteral("Morvane文件 (*.orv)"), QStringLiteral("所有文件 (*.*)")});
    // A name typed without an extension gets ".orv" added.
    dialog.setDefaultSuffix(QStringLiteral("orv"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // An empty QString tells the caller the dialog was cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString QtShellDialogs::ChooseMachineFile(QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, QStringLiteral("选择文件"), folder);
    dialog.setNameFilter(QStringLiteral("所有文件 (*.*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void QtShellDialogs::ShowMessage(QWidget* parent, const QString& text) {
    // The box is modal: exec() returns only after OK.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Brandle"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace orv::frontend
