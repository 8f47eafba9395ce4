// The file dialogs and message boxes of the pack builder, behind an interface
// that tests replace with scripted answers, and the language of Qt's own texts in them.
#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;
class QWidget;

// What a save dialog gave: the file to write (empty on Cancel) and the filter that
// was chosen in it when the user accepted.
struct SaveChoice {
    QString path;
    QString filter;
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A chosen existing file, or an empty text on Cancel. filter uses Qt's syntax.
    virtual QString OpenFileName(QWidget* parent, const QString& filter) = 0;
    // A chosen file to write (the dialog asks before overwriting), or an empty path on
    // Cancel, with the chosen filter.
    virtual SaveChoice SaveFileName(QWidget* parent, const QString& filter) = 0;
    // An error: caption "Error", critical icon, one OK button.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A question: caption "提示", question icon, Yes and No with No as default.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    virtual void ShowAbout(QWidget* parent) = 0;
};

// The real dialogs.
class QtUserDialogs : public UserDialogs {
public:
    QString OpenFileName(QWidget* parent, const QString& filter) override;
    SaveChoice SaveFileName(QWidget* parent, const QString& filter) override;
    void ShowError(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    void ShowAbout(QWidget* parent) override;
};

// The one extension a filter stands for: "pac" for "Morvane Pack Files (*.pac)".
// Empty when it has none or several ("All Files (*.*)", "(*.orv *.dat)").
QString FilterExtension(const QString& filter);

// path with the chosen filter's extension added when its file name has no dot; a
// name that has an extension, whichever it is, stays as the user typed it.
QString WithFilterExtension(const QString& path, const QString& filter);

// Loads Qt's Chinese texts (the buttons and labels of file dialogs and message boxes)
// so that they read like the rest of the window. The translator belongs to
// application; nullptr, and Qt's texts stay English, when Qt's translations are not
// installed.
QTranslator* InstallQtChinese(QCoreApplication* application);
