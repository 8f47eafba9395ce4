// The main window and its commands.
#include "apps/tovelpack/main_frame.h"

#include "apps/tovelpack/command_ids.h"
#include "apps/tovelpack/icons.h"
#include "apps/tovelpack/tovel_pack_doc.h"
#include "apps/tovelpack/tovel_pack_view.h"
#include "apps/tovelpack/user_dialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

// The window frame gets a title, system menu, minimize and close buttons; because
// CustomizeWindowHint is set and no maximize hint is listed, it has no maximize button. The steps
// that follow run in a fixed order: first the dialogs, then the document and the view that use
// them, then the actions that the toolbar and menus look up by id, and last the initial state.
CMainFrame::CMainFrame(UserDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    // With no dialogs passed in, the frame creates and owns a QtUserDialogs. Dialogs that a caller
    // passes in are only borrowed, so they must outlive the frame.
    if (dialogs == nullptr) {
        m_ownDialogs = std::make_unique<QtUserDialogs>();
        dialogs = m_ownDialogs.get();
    }
    m_pDialogs = dialogs;
    setWindowIcon(ApplicationIcon());
    // The document is a child of the frame and is deleted with it. It has to exist before the
    // view, which keeps its pointer.
    m_pDocument = new CTovelPackDoc(this);
    // This connection is made before OnNewDocument runs at the end of the constructor, so the very
    // first title also reaches the caption, with the suffix appended.
    connect(m_pDocument, &CTovelPackDoc::TitleChanged, this, [this](const QString& title) {
        setWindowTitle(title + QStringLiteral(" - MorvanePack"));
    });
    // The view shares the same document and dialogs, and as the central widget it is owned by the
    // frame.
    m_pView = new CTovelPackView(m_pDocument, m_pDialogs, this);
    setCentralWidget(m_pView);

    // Every command must be created here before CreateToolBar and CreateMenus fetch it back
    // through Command; an id that was never registered gives a null action there. The text after
    // the tab only shows the key in the menu, and setShortcut is what binds it.
    MakeCommand(ID_FILE_NEW, QStringLiteral("新建(&N)\tCtrl+N"), QStringLiteral("建立新项目\n新建"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    MakeCommand(ID_FILE_OPEN, QStringLiteral("打开(&O)...\tCtrl+O"),
                QStringLiteral("打开一个项目文件\n打开"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MakeCommand(ID_FILE_SAVE, QStringLiteral("保存(&S)\tCtrl+S"), QStringLiteral("保存项目\n保存"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    MakeCommand(ID_FILE_SAVE_AS, QStringLiteral("另存为(&A)..."),
                QStringLiteral("用新名字保存项目\n另存为"));
    MakeCommand(ID_FILE_PACK, QStringLiteral("打包"), QStringLiteral("打包\n打包"));
    MakeCommand(ID_APP_EXIT, QStringLiteral("退出(&X)"), QStringLiteral("退出程序\n退出"));
    MakeCommand(ID_ENTRY_ADD, QStringLiteral("增加(&A)\t   Ins"),
                QStringLiteral("添加一条记录\n添加"))
        ->setShortcut(QKeySequence(Qt::Key_Insert));
    MakeCommand(ID_ENTRY_DELETE, QStringLiteral("删除(&D)\t   Del"),
                QStringLiteral("删除当前记录\n删除"))
        ->setShortcut(QKeySequence(Qt::Key_Delete));
    MakeCommand(ID_ENTRY_MODIFY, QStringLiteral("修改(&M)"), QStringLiteral("修改当前记录\n修改"));
    MakeCommand(ID_ENTRY_DELETE_ALL, QStringLiteral("全部删除"),
                QStringLiteral("删除所有记录\n删除所有记录"));
    MakeCommand(ID_APP_ABOUT, QStringLiteral("关于MorvanePack(&A)..."),
                QStringLiteral("显示程序信息\n关于"));

    // Each command is handled by the view. The view reports back through CommandStateChanged and
    // StatusMessage instead of calling the frame.
    connect(Command(ID_FILE_NEW), &QAction::triggered, m_pView, &CTovelPackView::OnFileNew);
    connect(Command(ID_FILE_OPEN), &QAction::triggered, m_pView, &CTovelPackView::OnFileOpen);
    connect(Command(ID_FILE_SAVE), &QAction::triggered, m_pView, &CTovelPackView::OnFileSave);
    connect(Command(ID_FILE_SAVE_AS), &QAction::triggered, m_pView, &CTovelPackView::OnFileSaveAs);
    connect(Command(ID_FILE_PACK), &QAction::triggered, m_pView, &CTovelPackView::WritePack);
    // Exit closes the window, the same as the close button does.
    connect(Command(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    connect(Command(ID_ENTRY_ADD), &QAction::triggered, m_pView, &CTovelPackView::OnEntryAdd);
    connect(Command(ID_ENTRY_DELETE), &QAction::triggered, m_pView, &CTovelPackView::OnEntryDelete);
    connect(Command(ID_ENTRY_MODIFY), &QAction::triggered, m_pView, &CTovelPackView::OnEntryModify);
    connect(Command(ID_ENTRY_DELETE_ALL), &QAction::triggered, m_pView,
            &CTovelPackView::OnEntryDeleteAll);
    // About goes through the dialogs interface like every other dialog, so scripted dialogs can
    // answer it.
    connect(Command(ID_APP_ABOUT), &QAction::triggered, this,
            [this] { m_pDialogs->ShowAbout(this); });
    // Any change to the selection or to the entries runs UpdateCommands again, so enabling follows
    // the view.
    connect(m_pView, &CTovelPackView::CommandStateChanged, this, &CMainFrame::UpdateCommands);
    // Shown until the next command prompt or message; an empty text clears it.
    connect(m_pView, &CTovelPackView::StatusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });

    // The toolbar must exist before the menus, because CreateMenus takes m_pToolBar's toggle
    // action and m_pToolBar is null until CreateToolBar runs. UpdateCommands then disables the
    // entry commands, since nothing is selected yet.
    CreateToolBar();
    CreateStatusBar();
    CreateMenus();
    UpdateCommands();
    m_pDocument->OnNewDocument();
    resize(460, 360);
}

CMainFrame::~CMainFrame() = default;

// The prompt holds the status tip and the tooltip, split at the first newline: for "打开一个项目文件\n打开"
// the text before the newline becomes the status tip and "打开" the tooltip. With no newline,
// indexOf gives -1, so left(-1) and mid(0) both return the whole prompt for both tips.
QAction* CMainFrame::MakeCommand(int id, const QString& text, const QString& prompt) {
    auto* action = new QAction(text, this);
    // The id is also stored in the action's data, so an action can be traced back to its id.
    action->setData(id);
    const qsizetype line_break = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(prompt.left(line_break));
    action->setToolTip(prompt.mid(line_break + 1));
    addAction(action); // keeps the accelerator working when the menu bar is hidden
    // A repeated id would replace the earlier action in the map.
    m_commands.insert(id, action);
    return action;
}

// The menus reuse the same action objects as the toolbar, so icons and enabling show the same way
// in both.
void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(Command(ID_FILE_NEW));
    file->addAction(Command(ID_FILE_OPEN));
    file->addAction(Command(ID_FILE_SAVE));
    file->addAction(Command(ID_FILE_SAVE_AS));
    file->addSeparator();
    file->addAction(Command(ID_FILE_PACK));
    file->addSeparator();
    file->addAction(Command(ID_APP_EXIT));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(Command(ID_ENTRY_ADD));
    edit->addAction(Command(ID_ENTRY_DELETE));
    edit->addAction(Command(ID_ENTRY_MODIFY));
    edit->addSeparator();
    edit->addAction(Command(ID_ENTRY_DELETE_ALL));

    QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    // The toolbar's own toggle action stays checked or unchecked when the toolbar is closed some
    // other way. It is registered under ID_VIEW_TOOLBAR so Command finds it like the others.
    QAction* toolbar = m_pToolBar->toggleViewAction();
    toolbar->setText(QStringLiteral("工具栏(&T)"));
    toolbar->setStatusTip(QStringLiteral("显示或隐藏工具栏"));
    toolbar->setData(ID_VIEW_TOOLBAR);
    m_commands.insert(ID_VIEW_TOOLBAR, toolbar);
    view->addAction(toolbar);
    // This action starts checked because the status bar is visible at first, and toggling it shows
    // or hides the bar directly.
    QAction* status = new QAction(QStringLiteral("状态栏(&S)"), this);
    status->setCheckable(true);
    status->setChecked(true);
    status->setStatusTip(QStringLiteral("显示或隐藏状态栏"));
    status->setData(ID_VIEW_STATUS_BAR);
    connect(status, &QAction::toggled, statusBar(), &QWidget::setVisible);
    m_commands.insert(ID_VIEW_STATUS_BAR, status);
    view->addAction(status);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->addAction(Command(ID_APP_ABOUT));
}

void CMainFrame::CreateToolBar() {
    m_pToolBar = new QToolBar(QStringLiteral("工具栏"), this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Id 0 marks a separator, and its icon is never used. Icons are set on the shared actions, so
    // the menus show them too.
    const std::pair<int, ToolIcon> buttons[] = {
        {ID_FILE_PACK, ToolIcon::Pack},
        {0, ToolIcon::Pack},
        {ID_FILE_NEW, ToolIcon::New},
        {ID_FILE_OPEN, ToolIcon::Open},
        {ID_FILE_SAVE, ToolIcon::Save},
        {0, ToolIcon::Pack},
        {ID_ENTRY_ADD, ToolIcon::Add},
        {ID_ENTRY_DELETE, ToolIcon::Delete},
        {ID_ENTRY_MODIFY, ToolIcon::Modify},
        {ID_ENTRY_DELETE_ALL, ToolIcon::DeleteAll},
        {0, ToolIcon::Pack},
        {ID_APP_ABOUT, ToolIcon::About},
    };
    for (const auto& [id, icon] : buttons) {
        if (id == 0) {
            m_pToolBar->addSeparator();
        } else {
            Command(id)->setIcon(ToolbarIcon(icon));
            m_pToolBar->addAction(Command(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CMainFrame::CreateStatusBar() {
    // Prompts of commands cover the idle text while shown; the hint stays.
    m_pIdleLabel = new QLabel(QStringLiteral("Morvane打包工具"));
    // The idle text always keeps at least 160 pixels.
    m_pIdleLabel->setMinimumWidth(160);
    m_pHintLabel = new QLabel(QStringLiteral("单击鼠标左键修改文曲星路径"));
    statusBar()->addWidget(m_pIdleLabel);
    // A stretch of 1 lets the permanent hint take the remaining width of the bar.
    statusBar()->addPermanentWidget(m_pHintLabel, 1);
}

// This reads the selection from the view, so it can only run after m_pView exists; the constructor
// calls it once, and CommandStateChanged calls it after that.
void CMainFrame::UpdateCommands() {
    const bool selected = m_pView->HasSelectedEntry();
    Command(ID_ENTRY_DELETE)->setEnabled(selected);
    Command(ID_ENTRY_MODIFY)->setEnabled(selected);
    Command(ID_ENTRY_DELETE_ALL)->setEnabled(selected);
}
