// The main window: menu, toolbar, status bar and the list view.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <memory>

class CTovelPackDoc;
class CTovelPackView;
class QAction;
class QLabel;
class UserDialogs;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // With no dialogs given, the real file dialogs and message boxes are used.
    explicit CMainFrame(UserDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CTovelPackView* View() const { return m_pView; }
    CTovelPackDoc* Document() const { return m_pDocument; }
    // The action of a command id (see command_ids.h).
    QAction* Command(int id) const { return m_commands.value(id); }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QLabel* IdleLabel() const { return m_pIdleLabel; }
    QLabel* HintLabel() const { return m_pHintLabel; }

    // Brings Modify, Delete and Delete all in line with the selection.
    void UpdateCommands();

private:
    QAction* MakeCommand(int id, const QString& text, const QString& prompt);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();

    std::unique_ptr<UserDialogs> m_ownDialogs;
    UserDialogs* m_pDialogs;
    CTovelPackDoc* m_pDocument;
    CTovelPackView* m_pView;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pIdleLabel = nullptr;
    QLabel* m_pHintLabel = nullptr;
    QHash<int, QAction*> m_commands;
};
