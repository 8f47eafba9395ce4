// tovelpack offscreen: commands and their enabling, entry flows with scripted
// dialog answers, project files, the title rule and packing.
#include "apps/tovelpack/command_ids.h"
#include "apps/tovelpack/main_frame.h"
#include "apps/tovelpack/tovel_pack_doc.h"
#include "apps/tovelpack/tovel_pack_view.h"
#include "apps/tovelpack/user_dialogs.h"

#include "lib/testing/process.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

using orv::test::read_file;
using orv::test::read_text;
using orv::test::run_process;
using orv::test::TempDir;
using orv::test::write_file;

namespace {

// Dialogs that answer from queues and remember what was asked.
class ScriptedDialogs : public UserDialogs {
public:
    // Each open or save dialog takes the next answer. An empty queue answers like a cancelled
    // dialog, with an empty string.
    std::deque<QString> file_answers; // for open and save dialogs, in order
    // AskYesNo takes its answers from here and answers No once the queue is empty.
    std::deque<bool> yes_no_answers;
    // The filter each save dialog reports as chosen; the first of its list when empty.
    std::deque<QString> chosen_filters;
    // Counting this list tells whether a file dialog was shown at all, since it grows even when no
    // answer is queued.
    QStringList filters; // filter of every file dialog shown
    QStringList errors;
    QStringList questions;

    // Open dialogs record their filter and take the next file answer, the same as save dialogs.
    QString OpenFileName(QWidget*, const QString& filter) override { return Next(filter); }
    SaveChoice SaveFileName(QWidget*, const QString& filter) override {
        // Without a scripted choice, the reported filter is the first entry of the ";;"-separated
        // list.
        QString chosen = filter.split(";;").first();
        if (!chosen_filters.empty()) {
            chosen = chosen_filters.front();
            chosen_filters.pop_front();
        }
        return {Next(filter), chosen};
    }
    // Errors are only recorded, so a run continues past them as after the user closes the message.
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    bool AskYesNo(QWidget*, const QString& text) override {
        questions << text;
        if (yes_no_answers.empty()) return false;
        const bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    void ShowAbout(QWidget*) override {}

private:
    // The filter is recorded before the queue is checked, so a dialog answered with Cancel is
    // still counted.
    QString Next(const QString& filter) {
        filters << filter;
        if (file_answers.empty()) return {};
        QString answer = file_answers.front();
        file_answers.pop_front();
        return answer;
    }
};

// Turns a filesystem path into a QString through its string form.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class TovelPack : public testing::Test {
protected:
    // dialogs is declared before frame, so it exists when frame takes its address and outlives it
    // on destruction. view is the frame's table, taken after the frame is built. The host files
    // hold 5, 10 and 20 bytes, the lengths expected in the table.
    TovelPack() : frame(&dialogs), view(frame.View()) {
        write_file(dir / "GAME.ORV", std::vector<uint8_t>(5, 1));
        write_file(dir / "score.dat", std::vector<uint8_t>(10, 2));
        write_file(dir / "readme.txt", std::vector<uint8_t>(20, 3));
    }

    // Commands run through their QAction, as a menu or toolbar would run them. Qt ignores trigger
    // on a disabled action, which the enabling tests rely on.
    void Run(int id) { frame.Command(id)->trigger(); }
    // Queues the file answer first, because the add command asks for its file as soon as it runs.
    void Add(const std::filesystem::path& path) {
        dialogs.file_answers.push_back(Q(path));
        Run(ID_ENTRY_ADD);
    }
    // The view selects whole rows, so this selects every cell of the row.
    void Select(int row) { view->selectRow(row); }
    QString Cell(int row, int column) { return view->item(row, column)->text(); }
    bool Enabled(int id) { return frame.Command(id)->isEnabled(); }
    // A user's double-click: a click, then the double-click event.
    void DoubleClick(QPoint at) {
        // Sends the click before the double-click event, as a real user produces them.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    CMainFrame frame;
    CTovelPackView* view;
};

TEST_F(TovelPack, WindowMenusToolbarAndStatusBar) {
    EXPECT_EQ(frame.windowTitle(), "Morvane - MorvanePack");
    // Without the maximize hint, the window offers no maximize button.
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowMaximizeButtonHint);

    // Each menu becomes one "title: items" string with "-" for separators, so the whole menu bar
    // is compared at once.
    QStringList menus;
    for (QAction* menu : frame.menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions())
            items << (item->isSeparator() ? "-" : item->text());
        menus << menu->text() + ": " + items.join(" | ");
    }
    EXPECT_EQ(menus, QStringList({
                         "文件(&F): 新建(&N)\tCtrl+N | 打开(&O)...\tCtrl+O | 保存(&S)\tCtrl+S | "
                         "另存为(&A)... | - | 打包 | - | 退出(&X)",
                         "编辑(&E): 增加(&A)\t   Ins | 删除(&D)\t   Del | 修改(&M) | - | 全部删除",
                         "查看(&V): 工具栏(&T) | 状态栏(&S)",
                         "帮助(&H): 关于MorvanePack(&A)...",
                     }));

    // Each toolbar action carries its command id in data(); 0 stands for a separator in the list.
    QList<int> toolbar;
    for (QAction* action : frame.ToolBar()->actions()) {
        toolbar << (action->isSeparator() ? 0 : action->data().toInt());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull());
        }
    }
    EXPECT_EQ(toolbar,
              QList<int>({ID_FILE_PACK, 0, ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_ENTRY_ADD,
                          ID_ENTRY_DELETE, ID_ENTRY_MODIFY, ID_ENTRY_DELETE_ALL, 0, ID_APP_ABOUT}));

    // Each command's status-bar prompt and tooltip, which differ only for some commands.
    const std::vector<std::tuple<int, QString, QString>> prompts = {
        {ID_ENTRY_ADD, "添加一条记录", "添加"},
        {ID_ENTRY_DELETE, "删除当前记录", "删除"},
        {ID_ENTRY_MODIFY, "修改当前记录", "修改"},
        {ID_ENTRY_DELETE_ALL, "删除所有记录", "删除所有记录"},
        {ID_FILE_PACK, "打包", "打包"},
    };
    for (const auto& [id, status, tip] : prompts) {
        EXPECT_EQ(frame.Command(id)->statusTip(), status);
        EXPECT_EQ(frame.Command(id)->toolTip(), tip);
    }
    const std::vector<std::pair<int, QKeySequence>> keys = {
        {ID_FILE_NEW, QKeySequence("Ctrl+N")},
        {ID_FILE_OPEN, QKeySequence("Ctrl+O")},
        {ID_FILE_SAVE, QKeySequence("Ctrl+S")},
        {ID_ENTRY_ADD, QKeySequence(Qt::Key_Insert)},
        {ID_ENTRY_DELETE, QKeySequence(Qt::Key_Delete)}};
    for (const auto& [id, key] : keys) EXPECT_EQ(frame.Command(id)->shortcut(), key);

    // The idle text and the editing hint are separate labels in the status bar.
    EXPECT_EQ(frame.IdleLabel()->text(), "Morvane打包工具");
    EXPECT_EQ(frame.HintLabel()->text(), "单击鼠标左键修改文曲星路径");

    // Column titles and widths, in column order.
    const QStringList titles = {"文曲星路径", "文件名", "文件长度(byte)"};
    const int widths[] = {200, 120, 100};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(view->horizontalHeaderItem(column)->text(), titles[column]);
        EXPECT_EQ(view->columnWidth(column), widths[column]);
    }
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->font().pointSize(), 12);
}

TEST_F(TovelPack, AddGivesDefaultsAndEnablingFollowsTheSelection) {
    // With an empty list, only Add is enabled.
    for (int id : {ID_ENTRY_DELETE, ID_ENTRY_MODIFY, ID_ENTRY_DELETE_ALL})
        EXPECT_FALSE(Enabled(id));
    EXPECT_TRUE(Enabled(ID_ENTRY_ADD));
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    Add(dir / "readme.txt");
    // An empty answer is Cancel, and no row is added for it.
    dialogs.file_answers.push_back({}); // Cancel adds nothing
    Run(ID_ENTRY_ADD);
    // The first recorded filter is that of the first add dialog.
    EXPECT_EQ(dialogs.filters.first(), "Morvane文件(*.orv);;数据文件(*.dat);;All Files (*.*)");

    ASSERT_EQ(view->rowCount(), 3);
    const QStringList folders = {"ORVO", "OrvoData", "OrvoData"};
    const QStringList names = {"GAME.ORV", "score.dat", "readme.txt"};
    const QStringList lengths = {"5", "10", "20"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, 0), folders[row]);
        EXPECT_EQ(Cell(row, 1), names[row]);
        EXPECT_EQ(Cell(row, 2), lengths[row]);
        // HostPaths keeps each full path in row order, while column 1 shows only the name.
        EXPECT_EQ(view->HostPaths()[row], Q(dir / names[row].toStdString()));
    }
    // Adding moves the focus to the new row without selecting it.
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_FALSE(Enabled(ID_ENTRY_DELETE));

    // Selecting any row enables delete, modify and delete all together.
    Select(1);
    for (int id : {ID_ENTRY_DELETE, ID_ENTRY_MODIFY, ID_ENTRY_DELETE_ALL}) EXPECT_TRUE(Enabled(id));
    view->clearSelection();
    EXPECT_FALSE(Enabled(ID_ENTRY_MODIFY));
    // Disabled commands do not run, from any source.
    Run(ID_ENTRY_DELETE);
    // No question was asked, so the delete handler never ran.
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

// "abcdefghij.orv" is 14 bytes and is accepted; "abcdefghijk.orv" is 15 bytes and is refused with
// an error, leaving the rows and HostPaths unchanged.
TEST_F(TovelPack, FileNameLimitIsFourteenBytes) {
    write_file(dir / "abcdefghij.orv", {});
    write_file(dir / "abcdefghijk.orv", {});
    Add(dir / "abcdefghij.orv");
    EXPECT_EQ(view->rowCount(), 1);
    // The accepted file is empty, so its length cell reads 0.
    EXPECT_EQ(Cell(0, 2), "0");
    Add(dir / "abcdefghijk.orv");
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(dialogs.errors, QStringList({"abcdefghijk.orv文件名太长!"}));
    EXPECT_EQ(view->HostPaths().size(), 1);
}

TEST_F(TovelPack, ModifyReplacesTheSelectedEntry) {
    Add(dir / "score.dat");
    Add(dir / "readme.txt");
    Select(0);
    // A folder typed into the cell is not kept by Modify.
    view->item(0, 0)->setText("Custom");
    dialogs.file_answers.push_back(Q(dir / "GAME.ORV"));
    Run(ID_ENTRY_MODIFY);
    EXPECT_EQ(Cell(0, 0), "ORVO"); // the folder returns to the new file's default
    EXPECT_EQ(Cell(0, 1), "GAME.ORV");
    EXPECT_EQ(Cell(0, 2), "5");
    EXPECT_EQ(view->HostPaths()[0], Q(dir / "GAME.ORV"));
    // The selection stays on the modified row, and the other row is untouched.
    EXPECT_EQ(view->SelectedRow(), 0);
    EXPECT_EQ(Cell(1, 1), "readme.txt");
}

TEST_F(TovelPack, DeleteAndDeleteAllAskFirst) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    Add(dir / "readme.txt");
    Select(1);
    // The first question is answered No and the second Yes, so only the second delete removes the
    // row.
    dialogs.yes_no_answers = {false, true};
    Run(ID_ENTRY_DELETE);
    EXPECT_EQ(view->rowCount(), 3);
    Run(ID_ENTRY_DELETE);
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(view->HostPaths(), QStringList({Q(dir / "GAME.ORV"), Q(dir / "readme.txt")}));
    EXPECT_EQ(Cell(1, 1), "readme.txt");
    // Every delete asks the same question, including the one answered No.
    EXPECT_EQ(dialogs.questions, QStringList({"确定要删除吗?", "确定要删除吗?"}));

    // Delete all keeps the project and pack paths.
    dialogs.file_answers = {Q(dir / "p.tvl"), Q(dir / "out.pac")};
    Run(ID_FILE_SAVE);
    Run(ID_FILE_PACK);
    Select(0);
    dialogs.yes_no_answers = {false, true};
    Run(ID_ENTRY_DELETE_ALL);
    // No keeps both rows.
    EXPECT_EQ(view->rowCount(), 2);
    Run(ID_ENTRY_DELETE_ALL);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_TRUE(view->HostPaths().isEmpty());
    EXPECT_EQ(dialogs.questions.last(), "确定要删除所有记录吗?");
    // Deleting all rows leaves the remembered project and pack paths intact.
    EXPECT_EQ(view->ProjectPath(), Q(dir / "p.tvl"));
    EXPECT_EQ(view->PackPath(), Q(dir / "out.pac"));
    // With no rows left, delete all is disabled again.
    EXPECT_FALSE(Enabled(ID_ENTRY_DELETE_ALL));
}

TEST_F(TovelPack, DeleteKeyFollowsTheEnabling) {
    frame.show();
    // Key presses reach the view only in the active window, so the frame is shown and activated
    // before any key is sent.
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    Add(dir / "GAME.ORV");
    view->setFocus();
    dialogs.yes_no_answers = {true, true};
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->rowCount(), 1); // no selection: the key does nothing
    EXPECT_TRUE(dialogs.questions.isEmpty());
    Select(0);
    // With a row selected, the Delete key runs the command, and the queued Yes confirms it.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->rowCount(), 0);
    dialogs.file_answers.push_back(Q(dir / "score.dat"));
    // Insert runs Add, which takes the queued file answer.
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_EQ(view->rowCount(), 1);
}

TEST_F(TovelPack, SaveNewAndOpenProjects) {
    // Nothing to save on an empty list: no dialog, no file.
    Run(ID_FILE_SAVE);
    Run(ID_FILE_SAVE_AS);
    // Neither command opens a dialog while the list is empty.
    EXPECT_TRUE(dialogs.filters.isEmpty());

    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    Add(dir / "readme.txt");
    // One folder with backslashes and non-ASCII text, and one left empty; both must be saved as
    // typed.
    view->item(1, 0)->setText("\\Games\\数据");
    view->item(2, 0)->setText("");
    const QString project = Q(dir / "p.tvl");
    dialogs.file_answers.push_back(project);
    Run(ID_FILE_SAVE);
    // The save dialog's filter; the open dialog shows a different filter text.
    EXPECT_EQ(dialogs.filters.last(), "Morvane包信息(*.tvl)");
    // After saving, the title is the project path followed by the program's suffix.
    EXPECT_EQ(frame.windowTitle(), project + " - MorvanePack");
    // Host paths relative to the project's folder, so the project can move with its files.
    EXPECT_EQ(read_text(dir / "p.tvl"),
              "GAME.ORV\r\nORVO\r\nscore.dat\r\n\\Games\\数据\r\nreadme.txt\r\n\r\n");
    // Save again writes without asking.
    const qsizetype shown = dialogs.filters.size();
    Run(ID_FILE_SAVE);
    EXPECT_EQ(dialogs.filters.size(), shown);

    // New clears the rows, the project path and the title.
    Run(ID_FILE_NEW);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_TRUE(view->ProjectPath().isEmpty());
    EXPECT_EQ(frame.windowTitle(), "Morvane - MorvanePack");

    // The file now holds 7 bytes, so the reopened row must show 7, not the saved 5.
    write_file(dir / "GAME.ORV", std::vector<uint8_t>(7, 1)); // grown since the save
    dialogs.file_answers.push_back(project);
    Run(ID_FILE_OPEN);
    EXPECT_EQ(dialogs.filters.last(), "Morvane包信息文件(*.tvl)");
    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), "ORVO");
    EXPECT_EQ(Cell(0, 2), "7");
    EXPECT_EQ(Cell(1, 0), "\\Games\\数据");
    EXPECT_EQ(Cell(2, 0), "OrvoData"); // an empty folder line gives the default
    EXPECT_EQ(view->ProjectPath(), project);
    EXPECT_EQ(frame.windowTitle(), project + " - MorvanePack");

    // New forgets the project path, so the next Save asks for a name.
    Run(ID_FILE_NEW);
    Add(dir / "GAME.ORV");
    // Cancel here; only the fact that the dialog was shown is checked.
    dialogs.file_answers.push_back({});
    const qsizetype asked = dialogs.filters.size();
    Run(ID_FILE_SAVE);
    EXPECT_EQ(dialogs.filters.size(), asked + 1);
}

TEST_F(TovelPack, OpenSkipsRefusedEntriesAndStopsAtAnEmptyLine) {
    write_file(dir / "abcdefghijk.orv", {});
    const std::string d = dir.path().string();
    // The first entry has a 15-byte name and is refused with an error. score.dat is kept with
    // folder Kept. gone.orv is missing and has an empty folder line. The empty line after that
    // ends the list, so readme.txt is never loaded.
    const std::string text = d + "/abcdefghijk.orv\r\nLost\r\n" + d + "/score.dat\r\nKept\r\n" + d +
                             "/gone.orv\r\n\r\n\r\n" + d + "/readme.txt\r\nX\r\n";
    write_file(dir / "p.tvl", std::vector<uint8_t>(text.begin(), text.end()));
    Add(dir / "GAME.ORV");
    // The pack dialog takes out.pac and the open dialog takes p.tvl.
    dialogs.file_answers = {Q(dir / "out.pac"), Q(dir / "p.tvl")};
    // Packing first remembers a pack path, which Open must then forget.
    Run(ID_FILE_PACK);
    EXPECT_FALSE(view->PackPath().isEmpty());
    Run(ID_FILE_OPEN);
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(Cell(0, 1), "score.dat");
    EXPECT_EQ(Cell(0, 0), "Kept");
    EXPECT_EQ(Cell(1, 1), "gone.orv");
    // The missing file also keeps its place in row order.
    EXPECT_EQ(Cell(1, 2), "0"); // a missing file still makes an entry
    EXPECT_EQ(dialogs.errors, QStringList({"abcdefghijk.orv文件名太长!"}));
    EXPECT_TRUE(view->PackPath().isEmpty());

    // A project that cannot be opened leaves an empty list named after it.
    dialogs.file_answers.push_back(Q(dir / "none.tvl"));
    // none.tvl does not exist, so reading it fails.
    Run(ID_FILE_OPEN);
    EXPECT_EQ(view->rowCount(), 0);
    // The title still names the project that could not be opened.
    EXPECT_EQ(frame.windowTitle(), Q(dir / "none.tvl") + " - MorvanePack");
}

TEST_F(TovelPack, PackAsksOnceAndRemembersThePath) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    dialogs.file_answers.push_back({});
    Run(ID_FILE_PACK); // Cancel: nothing written, nothing remembered
    EXPECT_TRUE(view->PackPath().isEmpty());
    // The pack dialog's filter is recorded even though it was cancelled.
    EXPECT_EQ(dialogs.filters.last(), "Morvane Pack Files (*.pac)");

    dialogs.file_answers.push_back(Q(dir / "out.pac"));
    Run(ID_FILE_PACK);
    // 18 + 64 + 5 + 64 + 10 = 151 bytes.
    EXPECT_EQ(read_file(dir / "out.pac").size(), 18u + 64 + 5 + 64 + 10);
    // Each device path is the folder, "/" and the file name, in row order.
    EXPECT_EQ(view->DevicePaths(), QList<QByteArray>({"ORVO/GAME.ORV", "OrvoData/score.dat"}));

    const qsizetype asked = dialogs.filters.size();
    write_file(dir / "score.dat", std::vector<uint8_t>(30, 2)); // packed as it is now
    // The remembered path is used without a dialog. The pack grows by 20 bytes because score.dat
    // is read when packing.
    Run(ID_FILE_PACK);
    EXPECT_EQ(dialogs.filters.size(), asked);
    EXPECT_EQ(read_file(dir / "out.pac").size(), 18u + 64 + 5 + 64 + 30);

    Run(ID_FILE_NEW);
    // New forgets the pack path, so the next pack asks again.
    EXPECT_TRUE(view->PackPath().isEmpty());
    Add(dir / "GAME.ORV");
    dialogs.file_answers.push_back(Q(dir / "second.pac"));
    Run(ID_FILE_PACK);
    EXPECT_EQ(read_file(dir / "second.pac").size(), 18u + 64 + 5);
    // No errors were raised along the whole sequence.
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(TovelPack, PackRefusesLongPathsAndKeepsTheOldPackOnFileErrors) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    // A folder of 50 bytes with "/" and "score.dat" makes 60 bytes; 51 are too many.
    view->item(1, 0)->setText(QString(51, QChar('F')));
    Run(ID_FILE_PACK);
    // The message starts with the folder text alone, not the full device path, followed by the
    // suffix.
    EXPECT_EQ(dialogs.errors, QStringList({QString(51, QChar('F')) + "路径太长!"}));
    // The length is checked before the pack file is asked for, so only the two add dialogs were
    // shown.
    EXPECT_EQ(dialogs.filters.size(), 2); // no pack dialog after the two Adds
    // DevicePaths still lists both rows, even the one that is too long.
    EXPECT_EQ(view->DevicePaths().size(), 2);

    view->item(1, 0)->setText(QString(50, QChar('F')));
    dialogs.file_answers.push_back(Q(dir / "out.pac"));
    Run(ID_FILE_PACK);
    const std::vector<uint8_t> pack = read_file(dir / "out.pac");
    ASSERT_EQ(pack.size(), 18u + 64 + 5 + 64 + 10);
    // 18 + 64 + 5 is where the second header starts, + 4 skips its length, and + 59 is the last
    // path byte. It is not zero, because the path fills all 60 bytes.
    EXPECT_NE(pack[18 + 64 + 5 + 4 + 59], 0); // 60 bytes, no terminating zero

    // With score.dat gone, write_pack fails on that file.
    std::filesystem::remove(dir / "score.dat");
    dialogs.errors.clear();
    Run(ID_FILE_PACK);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(Q(dir / "score.dat")))
        << dialogs.errors[0].toStdString();
    // The earlier pack is left byte for byte as it was.
    EXPECT_EQ(read_file(dir / "out.pac"), pack);
}

TEST_F(TovelPack, PackRefusesFoldersThatCannotBeExtracted) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    // Each folder gives a device path that safe_device_path refuses: ".." components, a doubled
    // root separator, ".." after a name, an empty component and a "." component.
    for (const QString folder : {"../../..", "\\\\", "Games\\..", "A//B", "./x"}) {
        view->item(1, 0)->setText(folder);
        dialogs.errors.clear();
        dialogs.file_answers.push_back(Q(dir / "out.pac"));
        Run(ID_FILE_PACK);
        ASSERT_EQ(dialogs.errors.size(), 1) << folder.toStdString();
        EXPECT_TRUE(dialogs.errors[0].startsWith(folder + "/score.dat"))
            << dialogs.errors[0].toStdString();
        // The queued answer is still waiting, so the pack dialog was never shown.
        EXPECT_EQ(dialogs.file_answers.size(), 1u); // refused before the pack dialog
        dialogs.file_answers.clear();
        // Nothing was written.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pac"));
    }
}

TEST_F(TovelPack, PackAtTheDeviceRootExtractsWithOrvpack) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    Add(dir / "readme.txt");
    // A trailing backslash leaves no empty file-name component once the name is appended.
    view->item(0, 0)->setText("\\Games\\数据\\");
    view->item(1, 0)->setText(""); // the device root
    // A single backslash, like an empty folder, puts the file at the device root.
    view->item(2, 0)->setText("\\");
    dialogs.file_answers.push_back(Q(dir / "out.pac"));
    Run(ID_FILE_PACK);
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("; ").toStdString();
    // An empty folder gives a device path with a leading "/" that marks the root.
    EXPECT_EQ(view->DevicePaths()[1], "/score.dat");

    // The built orvpack program from ORV_BIN_DIR extracts the pack into x.
    const auto extracted =
        run_process(std::string(ORV_BIN_DIR) + "/orvpack",
                    {"extract", (dir / "out.pac").string(), "-C", (dir / "x").string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    // Each backslash-separated part of the folder becomes a directory under x.
    EXPECT_EQ(read_file(dir / "x" / "Games" / "数据" / "GAME.ORV"), std::vector<uint8_t>(5, 1));
    EXPECT_EQ(read_file(dir / "x" / "score.dat"), std::vector<uint8_t>(10, 2));
    EXPECT_EQ(read_file(dir / "x" / "readme.txt"), std::vector<uint8_t>(20, 3));
}

TEST_F(TovelPack, OpenTakesRelativePathsFromTheProjectFolder) {
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub" / "p.tvl", {});
    const std::string text = "../score.dat\r\nKept\r\n";
    write_file(dir / "sub" / "p.tvl", std::vector<uint8_t>(text.begin(), text.end()));
    dialogs.file_answers.push_back(Q(dir / "sub" / "p.tvl"));
    Run(ID_FILE_OPEN);
    ASSERT_EQ(view->rowCount(), 1);
    // The folder line is taken from the project, not the default for a .dat file.
    EXPECT_EQ(Cell(0, 0), "Kept");
    EXPECT_EQ(Cell(0, 2), "10"); // found beside the project, not in the working folder
    EXPECT_EQ(view->HostPaths()[0], Q(dir / "score.dat"));
}

TEST_F(TovelPack, SaveAsInAnotherFolderWritesPathsFromThere) {
    std::filesystem::create_directories(dir / "projects" / "mine");
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    view->item(1, 0)->setText("Data");
    dialogs.file_answers.push_back(Q(dir / "projects" / "mine" / "p.tvl"));
    Run(ID_FILE_SAVE_AS);
    // The project is two levels below the files, so each path climbs twice.
    EXPECT_EQ(read_text(dir / "projects" / "mine" / "p.tvl"),
              "../../GAME.ORV\r\nORVO\r\n../../score.dat\r\nData\r\n");

    // Read back, it names the same files; saved again beside them, the paths are short.
    Run(ID_FILE_NEW);
    dialogs.file_answers.push_back(Q(dir / "projects" / "mine" / "p.tvl"));
    Run(ID_FILE_OPEN);
    // Paths loaded from the project resolve back to the same absolute files.
    EXPECT_EQ(view->HostPaths(), QStringList({Q(dir / "GAME.ORV"), Q(dir / "score.dat")}));
    EXPECT_EQ(Cell(1, 2), "10");
    dialogs.file_answers.push_back(Q(dir / "p.tvl"));
    Run(ID_FILE_SAVE_AS);
    // Saved next to the files, the paths carry no folder part.
    EXPECT_EQ(read_text(dir / "p.tvl"), "GAME.ORV\r\nORVO\r\nscore.dat\r\nData\r\n");
}

// A name typed without an extension gets the one of the chosen filter.
TEST(TovelPackSaveName, ExtensionOfTheChosenFilter) {
    const QString pack = "Morvane Pack Files (*.pac)";
    const QString project = "Morvane包信息(*.tvl)";
    // A name gets the filter's extension only when the filter holds exactly one "*.ext" pattern
    // and the last path component has no dot at all. "*.*", several patterns, "*" or an empty
    // filter leave the name unchanged.
    const struct {
        QString path, filter, expected;
    } cases[] = {
        {"/d/out", pack, "/d/out.pac"},
        {"/d/out", project, "/d/out.tvl"},
        {"/d/v1.2/out", pack, "/d/v1.2/out.pac"}, // a dot in a folder is no extension
        {"/d/out.zip", pack, "/d/out.zip"},       // the user's own extension stays
        {"/d/out.PAC", pack, "/d/out.PAC"},
        {"/d/out.", pack, "/d/out."},
        {"/d/.hidden", pack, "/d/.hidden"},
        {"/d/out", "All Files (*.*)", "/d/out"},
        {"/d/out", "Data (*.orv *.dat)", "/d/out"},
        {"/d/out", "Any (*)", "/d/out"},
        {"/d/out", "*.pac", "/d/out.pac"},
        {"/d/out", "", "/d/out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithFilterExtension(c.path, c.filter), c.expected)
            << c.path.toStdString() << " with " << c.filter.toStdString();
    }
}

TEST_F(TovelPack, SavingANameWithoutExtensionAddsTheFiltersOne) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    // The pack dialog takes "game" and the save dialog takes "proj"; neither name has an
    // extension.
    dialogs.file_answers = {Q(dir / "game"), Q(dir / "proj")};
    Run(ID_FILE_PACK);
    Run(ID_FILE_SAVE);
    EXPECT_EQ(read_file(dir / "game.pac").size(), 18u + 64 + 5 + 64 + 10);
    EXPECT_EQ(view->PackPath(), Q(dir / "game.pac"));
    // Nothing is written under the name as it was typed.
    EXPECT_FALSE(std::filesystem::exists(dir / "game"));
    EXPECT_EQ(view->ProjectPath(), Q(dir / "proj.tvl"));
    EXPECT_EQ(frame.windowTitle(), Q(dir / "proj.tvl") + " - MorvanePack");
    EXPECT_TRUE(std::filesystem::exists(dir / "proj.tvl"));
    EXPECT_FALSE(std::filesystem::exists(dir / "proj"));

    // Another extension, or another filter chosen, keeps the name as typed.
    Run(ID_FILE_NEW);
    Add(dir / "GAME.ORV");
    // "game.bin" keeps its own extension.
    dialogs.file_answers = {Q(dir / "game.bin"), Q(dir / "plain")};
    Run(ID_FILE_PACK);
    EXPECT_EQ(view->PackPath(), Q(dir / "game.bin"));
    // The scripted save dialog reports "All Files (*)" as chosen, which adds no extension.
    dialogs.chosen_filters = {"All Files (*)"};
    Run(ID_FILE_SAVE_AS);
    EXPECT_EQ(view->ProjectPath(), Q(dir / "plain"));
    EXPECT_TRUE(std::filesystem::exists(dir / "plain"));
    // Neither name existed yet, so no replace question was asked.
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(TovelPack, AnExistingFileOfTheLongerNameIsAskedAbout) {
    write_file(dir / "game.pac", {'o', 'l', 'd'});
    Add(dir / "GAME.ORV");
    // "game" becomes game.pac, which already exists, so the program must ask about replacing it
    // itself.
    dialogs.file_answers.push_back(Q(dir / "game"));
    dialogs.yes_no_answers = {false};
    Run(ID_FILE_PACK);
    // The question names the extended path.
    EXPECT_EQ(dialogs.questions, QStringList({Q(dir / "game.pac") + "已存在。\n要替换它吗?"}));
    EXPECT_EQ(read_file(dir / "game.pac"), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_TRUE(view->PackPath().isEmpty()); // No: as Cancel, nothing remembered

    dialogs.file_answers.push_back(Q(dir / "game"));
    dialogs.yes_no_answers = {true};
    Run(ID_FILE_PACK);
    // Yes writes the new 87-byte pack over the old file.
    EXPECT_EQ(read_file(dir / "game.pac").size(), 18u + 64 + 5);
    EXPECT_EQ(view->PackPath(), Q(dir / "game.pac"));
}

TEST_F(TovelPack, ASuccessfulPackIsReportedInTheStatusBar) {
    Add(dir / "GAME.ORV");
    Add(dir / "score.dat");
    // Before any pack the status bar shows no message.
    EXPECT_EQ(frame.statusBar()->currentMessage(), "");
    dialogs.file_answers.push_back(Q(dir / "out.pac"));
    Run(ID_FILE_PACK);
    const auto size = std::filesystem::file_size(dir / "out.pac");
    EXPECT_EQ(size, 18u + 64 + 5 + 64 + 10);
    // The message gives the pack's file name without its folder, the entry count and the size in
    // bytes.
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              QString("打包成功: out.pac, 2个文件, %1字节").arg(size));
    EXPECT_EQ(frame.IdleLabel()->text(), "Morvane打包工具"); // the idle text is kept

    // A failed pack takes the success away; a later success reports the new pack.
    std::filesystem::remove(dir / "score.dat");
    // score.dat is gone, so the pack fails with one error and the success message is cleared.
    Run(ID_FILE_PACK);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(frame.statusBar()->currentMessage(), "");
    write_file(dir / "score.dat", std::vector<uint8_t>(1000, 2));
    // score.dat is back with 1000 bytes, and readme.txt is added as the third entry.
    Add(dir / "readme.txt");
    Run(ID_FILE_PACK);
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              QString("打包成功: out.pac, 3个文件, %1字节").arg(18 + 3 * 64 + 5 + 1000 + 20));
    Run(ID_FILE_NEW);
    // New clears the message too.
    EXPECT_EQ(frame.statusBar()->currentMessage(), "");
}

// The real save dialog adds the chosen filter's extension itself, before it looks for
// a file to replace, and reports the filter.
TEST(TovelPackSaveName, QtSaveDialogAddsTheExtension) {
    TempDir dir;
    QtUserDialogs dialogs;
    const QString filters = "Morvane包信息(*.tvl);;All Files (*)";
    // A zero-delay timer is set before SaveFileName blocks, so it fires inside the dialog's modal
    // loop, when the file dialog is the active modal widget. name and filter are captured by
    // reference and stay alive, because SaveFileName does not return until the dialog closes.
    const auto answer = [&](const QString& name, const QString& filter) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // If no file dialog is modal, nothing is chosen, and the checks below fail.
            if (dialog == nullptr) return;
            dialog->selectNameFilter(filter);
            dialog->selectFile(Q(dir / name.toStdString()));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Save button
        });
        return dialogs.SaveFileName(nullptr, filters);
    };
    const SaveChoice typed = answer("proj", "Morvane包信息(*.tvl)");
    EXPECT_EQ(typed.path, Q(dir / "proj.tvl"));
    // The chosen filter is reported back with the path.
    EXPECT_EQ(typed.filter, "Morvane包信息(*.tvl)");
    const SaveChoice other = answer("proj", "All Files (*)");
    // With "All Files (*)" chosen, no extension is added.
    EXPECT_EQ(other.path, Q(dir / "proj"));
    EXPECT_EQ(other.filter, "All Files (*)");

    // With proj.tvl there, typing "proj" brings Qt's question about proj.tvl; No keeps
    // the dialog open, and it is closed then.
    write_file(dir / "proj.tvl", {});
    QString question;
    // The outer timer finds the file dialog and schedules the inner one before calling accept.
    // accept then shows Qt's replace question in its own modal loop, where the inner timer reads
    // the question and answers No.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        QTimer::singleShot(0, [&, dialog] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
            // reject is queued on the file dialog, so it runs after the question has closed and
            // the file dialog is waiting again.
            QTimer::singleShot(0, dialog, &QDialog::reject);
        });
        dialog->selectFile(Q(dir / "proj"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // A rejected dialog returns an empty path.
    EXPECT_TRUE(dialogs.SaveFileName(nullptr, filters).path.isEmpty());
    EXPECT_TRUE(question.contains("proj.tvl")) << question.toStdString();
}

// Qt's own buttons read Chinese once the translation is loaded, as tovelpack's main
// does at start-up.
TEST(TovelPackLanguage, QtDialogsSpeakChinese) {
    // InstallQtChinese returns null when Qt's translation cannot be loaded, hence the hint about
    // the package.
    QTranslator* translator = InstallQtChinese(QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's translations are missing (qt6-translations-l10n)";
    QMessageBox box(QMessageBox::Question, "提示", "x", QMessageBox::Yes | QMessageBox::No);
    const QString yes = box.button(QMessageBox::Yes)->text();
    const QString no = box.button(QMessageBox::No)->text();
    QFileDialog dialog;
    // The dialog Qt draws itself, not the platform's, so that its button box can be found as a
    // child.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const QString save = buttons->button(QDialogButtonBox::Save)->text();
    const QString cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    // The translator is removed and deleted before the English check, so the second box is built
    // without it.
    QCoreApplication::removeTranslator(translator);
    delete translator;

    EXPECT_TRUE(yes.contains("是")) << yes.toStdString();
    EXPECT_TRUE(no.contains("否")) << no.toStdString();
    EXPECT_TRUE(save.contains("保存")) << save.toStdString();
    EXPECT_TRUE(cancel.contains("取消")) << cancel.toStdString();
    // Without it the same buttons are English: the translator made the difference.
    QMessageBox english(QMessageBox::Question, "提示", "x", QMessageBox::Yes);
    // "&Yes" carries Qt's mnemonic ampersand.
    EXPECT_EQ(english.button(QMessageBox::Yes)->text(), "&Yes");
}

TEST_F(TovelPack, DoubleClickAddsOrModifies) {
    frame.show();
    // Mouse events need the window's real geometry, so the window must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    Add(dir / "score.dat");
    view->clearSelection();
    // Below the rows: nothing is selected, so the double-click adds.
    dialogs.file_answers.push_back(Q(dir / "readme.txt"));
    // Five pixels above the bottom of the viewport lies below the single row, where no item is
    // hit.
    DoubleClick(QPoint(20, view->viewport()->height() - 5));
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(Cell(1, 1), "readme.txt");

    // On the first row: it becomes selected and the double-click replaces its file.
    const QRect first = view->visualRect(view->model()->index(0, 1));
    dialogs.file_answers.push_back(Q(dir / "GAME.ORV"));
    DoubleClick(first.center());
    ASSERT_EQ(view->rowCount(), 2);
    // The row keeps its place; only its file is replaced.
    EXPECT_EQ(Cell(0, 1), "GAME.ORV");
}

TEST_F(TovelPack, ClickOnTheSelectedFolderEditsItInPlace) {
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    Add(dir / "score.dat");
    Select(0);
    // Looks up the line edit anew on each call, because the delegate creates and destroys the
    // editor.
    const auto editor = [&] { return view->findChild<QLineEdit*>(); };
    // Only the folder column opens an editor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 1)).center());
    // Waiting past the double-click interval keeps the next click from counting as a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(editor(), nullptr);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    // The editor opens only after a delay, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }));
    editor()->setText("Games/../x");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The delegate commits after the key event is handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor() == nullptr; }));
    EXPECT_EQ(Cell(0, 0), "Games/../x"); // taken without any check
}

TEST_F(TovelPack, DroppedFilesAreAddedAndFoldersIgnored) {
    std::filesystem::create_directory(dir / "folder");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(dir / "score.dat")), QUrl::fromLocalFile(Q(dir / "folder")),
                  QUrl::fromLocalFile(Q(dir / "GAME.ORV"))});
    // The drag must be accepted on enter, or a real drop would never be delivered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    // The folder is skipped, and the files keep the order of the URLs.
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(Cell(0, 1), "score.dat");
    EXPECT_EQ(Cell(1, 1), "GAME.ORV");
}

// --help and --version are answered before any window or display is needed; a
// broken answer opens the window, which the time limit ends.
TEST(TovelPackProgram, HelpAndVersionNeedNoDisplay) {
    const std::string program = std::string(ORV_BIN_DIR) + "/tovelpack";
    // Two setups: every display variable unset, and the offscreen platform.
    const std::vector<std::vector<std::string>> environments = {
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"},
        {"QT_QPA_PLATFORM=offscreen"},
    };
    for (const auto& environment : environments) {
        for (const std::string option : {"--help", "--version"}) {
            std::vector<std::string> args = environment;
            // env runs timeout, which stops the program after 20 seconds if it opens a window.
            args.insert(args.end(), {"timeout", "20", program, option});
            const auto result = run_process("/usr/bin/env", args);
            EXPECT_EQ(result.status, 0) << option << result.err;
            // Both answers must mention the program name on standard output.
            EXPECT_NE(result.out.find("tovelpack"), std::string::npos) << option;
            // Nothing may appear on standard error, not even a Qt warning.
            EXPECT_EQ(result.err, "") << option;
        }
    }
}

TEST(TovelPackDoc, TitleRule) {
    CTovelPackDoc document;
    // After OnNewDocument the title is the default name; SetTitle then takes any text as given.
    document.OnNewDocument();
    EXPECT_EQ(document.GetTitle(), "Morvane");
    document.SetTitle("/home/u/p.tvl");
    EXPECT_EQ(document.GetTitle(), "/home/u/p.tvl");
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built, so the variable must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // QApplication removes its own options from argc and argv, and gtest then parses what remains.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
