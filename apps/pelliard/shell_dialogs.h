// The simulator's modal dialogs and message boxes, behind an interface that tests
// replace with scripted answers.
#pragma once

#include <QString>

class QCoreApplication;
class QWidget;

namespace orv::frontend {

class ShellDialogs {
public:
    virtual ~ShellDialogs() = default;
    // The Open dialog: "打开Morvane文件", programs or all files, starting at proposed
    // (a folder, or a path without its extension). The chosen file, or empty on Cancel.
    virtual QString ChooseProgram(QWidget* parent, const QString& proposed) = 0;
    // The dialog of the machine's file chooser: "选择文件", all files, starting in
    // folder. The chosen file, or empty on Cancel.
    virtual QString ChooseMachineFile(QWidget* parent, const QString& folder) = 0;
    // A message box: caption "Brandle", warning icon, one OK button. parent may be null.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
};

// Qt's own texts (the buttons and labels of the file dialog and message boxes) in
// Chinese, like the simulator's: Qt's translation "qtbase_zh_CN" from Qt's translations
// folder, owned by application. False, with Qt's English left, when it is not installed.
bool install_qt_chinese(QCoreApplication& application);

// The real dialogs.
class QtShellDialogs : public ShellDialogs {
public:
    QString ChooseProgram(QWidget* parent, const QString& proposed) override;
    QString ChooseMachineFile(QWidget* parent, const QString& folder) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
};

} // namespace orv::frontend
