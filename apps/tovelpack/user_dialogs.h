// The file dialogs and message boxes of the pack builder, behind an interface
// that tests replace with scripted answers.
#pragma once

#include <QString>

class QWidget;

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A chosen existing file, or an empty text on Cancel. filter uses Qt's syntax.
    virtual QString OpenFileName(QWidget* parent, const QString& filter) = 0;
    // A chosen file to write (the dialog asks before overwriting), or empty on Cancel.
    virtual QString SaveFileName(QWidget* parent, const QString& filter) = 0;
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
    QString SaveFileName(QWidget* parent, const QString& filter) override;
    void ShowError(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    void ShowAbout(QWidget* parent) override;
};
