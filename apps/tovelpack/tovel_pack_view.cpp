// The list view and its commands: entries, project files and packing.
#include "apps/tovelpack/tovel_pack_view.h"

#include "apps/tovelpack/tovel_pack_doc.h"
#include "apps/tovelpack/user_dialogs.h"
#include "lib/pack/device_path.h"
#include "lib/pack/pack_entry.h"
#include "lib/pack/pack_writer.h"
#include "lib/pack/project_file.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

namespace {

// Each filter uses Qt's syntax, with alternatives separated by ";;". AskSavePath takes the
// extension from the pattern of the save filter that was chosen.
const QString SOURCE_FILTER =
    QStringLiteral("Morvane文件(*.orv);;数据文件(*.dat);;All Files (*.*)");
const QString PROJECT_OPEN_FILTER = QStringLiteral("Morvane包信息文件(*.tvl)");
const QString PROJECT_SAVE_FILTER = QStringLiteral("Morvane包信息(*.tvl)");
const QString PACK_FILTER = QStringLiteral("Morvane Pack Files (*.pac)");

// Paths cross into the pack library as bytes in QFile's local file-name encoding, and come back
// decoded the same way.
std::string HostBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString HostText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// "宋体" where the system has it, else a font with Chinese characters.
QFont ListFont() {
    QString family = QStringLiteral("宋体");
    // When neither 宋体 nor any Simplified Chinese family is found, the family stays empty and the
    // application's default family is kept.
    if (!QFontDatabase::families().contains(family)) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        family = chinese.isEmpty() ? QString() : chinese.first();
    }
    QFont font;
    if (!family.isEmpty()) font.setFamily(family);
    font.setPointSize(12);
    return font;
}

} // namespace

CTovelPackView::CTovelPackView(CTovelPackDoc* document, UserDialogs* dialogs, QWidget* parent)
    : QTableWidget(0, 3, parent), m_pDocument(document), m_pDialogs(dialogs) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only on a click into an already selected cell, and SetRowTexts keeps only
    // column 0 editable.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    setHorizontalHeaderLabels(
        {QStringLiteral("文曲星路径"), QStringLiteral("文件名"), QStringLiteral("文件长度(byte)")});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    setColumnWidth(0, 200);
    setColumnWidth(1, 120);
    setColumnWidth(2, 100);
    m_font = ListFont();
    setFont(m_font);
    // The row height is the font's line height plus 6 pixels; for example, a font 16 pixels high
    // gives rows 22 pixels high.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(m_font).height() + 6);
    setAcceptDrops(true);
    // Drops arrive on the viewport, so the viewport must accept them as well as the table.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    connect(this, &QTableWidget::itemSelectionChanged, this, &CTovelPackView::CommandStateChanged);
}

// Single selection means at most one row is selected; the result is -1 when there is none.
int CTovelPackView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Cells are created on the first write and reused after that, so modifying an entry only changes
// the texts of its row. The length is shown as a decimal number of bytes.
void CTovelPackView::SetRowTexts(int row, const QString& folder, const QString& name,
                                 quint64 length) {
    const QString texts[3] = {folder, name, QString::number(length)};
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            cell = new QTableWidgetItem;
            // Only the device folder is edited in place.
            if (column != 0) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            setItem(row, column, cell);
        }
        cell->setText(texts[column]);
    }
}

void CTovelPackView::ScrollOneStepLeft() {
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

// make_entry checks the host file and gives its device folder, file name and length. On any
// problem it shows that problem's message and leaves both the table and m_arrHostPaths unchanged.
bool CTovelPackView::SetEntry(const QString& host_path, bool insert) {
    const orv::pack::EntryCheck check = orv::pack::make_entry(HostBytes(host_path));
    if (check.problem != orv::pack::EntryProblem::none) {
        m_pDialogs->ShowError(this, QString::fromStdString(orv::pack::entry_problem_message(
                                        check.entry.file_name, check.problem)));
        return false;
    }
    int row = 0;
    if (insert) {
        row = rowCount();
        insertRow(row);
        // The host path is appended only after the row is confirmed, so index i of m_arrHostPaths
        // keeps matching row i.
        if (rowCount() != row + 1) {
            m_pDialogs->ShowError(this, QStringLiteral("Insert Error!"));
            return false;
        }
        m_arrHostPaths.append(host_path);
    } else {
        row = SelectedRow();
        // When replacing an entry and no row is selected, the result is false and no dialog is
        // shown.
        if (row < 0) return false;
        m_arrHostPaths[row] = host_path;
    }
    SetRowTexts(row, QString::fromStdString(check.entry.device_folder),
                HostText(check.entry.file_name), check.entry.length);
    // This makes the row current without changing the selection (NoUpdate), so a newly inserted
    // row does not become selected.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    ScrollOneStepLeft();
    // Inserting a row does not change the selection, so the enabling of the commands is refreshed
    // here explicitly.
    emit CommandStateChanged();
    return true;
}

QString CTovelPackView::ChooseSourceFile() { return m_pDialogs->OpenFileName(this, SOURCE_FILTER); }

// The path list and the rows are cleared together to keep them matched.
void CTovelPackView::ClearEntries() {
    m_arrHostPaths.clear();
    setRowCount(0);
    emit CommandStateChanged();
}

void CTovelPackView::OnEntryAdd() {
    const QString path = ChooseSourceFile();
    if (!path.isEmpty()) SetEntry(path, true);
}

void CTovelPackView::OnEntryModify() {
    // The guard keeps the file dialog from opening when there is no entry to replace.
    if (rowCount() == 0 || SelectedRow() < 0) return;
    const QString path = ChooseSourceFile();
    if (!path.isEmpty()) SetEntry(path, false);
}

// The row is read again after the question is answered, and both the table row and the path at the
// same index are removed.
void CTovelPackView::OnEntryDelete() {
    if (rowCount() == 0 || SelectedRow() < 0) return;
    if (!m_pDialogs->AskYesNo(this, QStringLiteral("确定要删除吗?"))) return;
    const int row = SelectedRow();
    if (row < 0) return;
    removeRow(row);
    m_arrHostPaths.removeAt(row);
    ScrollOneStepLeft();
    emit CommandStateChanged();
}

void CTovelPackView::OnEntryDeleteAll() {
    if (rowCount() == 0) return;
    if (m_pDialogs->AskYesNo(this, QStringLiteral("确定要删除所有记录吗?"))) ClearEntries();
}

// For example, with the pack filter "(*.pac)", a typed "out" becomes "out.pac". If that file
// exists and the user answers No, the result is empty, the same as for Cancel.
QString CTovelPackView::AskSavePath(const QString& filters) {
    const SaveChoice choice = m_pDialogs->SaveFileName(this, filters);
    if (choice.path.isEmpty()) return {};
    // A name typed without an extension gets the chosen filter's. The dialog asked
    // about overwriting the name as typed, so a file of the longer name is asked about here.
    const QString path = WithFilterExtension(choice.path, choice.filter);
    if (path != choice.path && QFileInfo::exists(path) &&
        !m_pDialogs->AskYesNo(this, path + QStringLiteral("已存在。\n要替换它吗?"))) {
        return {};
    }
    return path;
}

// Clearing both paths means the next save asks for a project name and the next pack command asks
// for a pack file.
void CTovelPackView::OnFileNew() {
    emit StatusMessage({});
    ClearEntries();
    m_strProjectPath.clear();
    m_strPackPath.clear();
    m_pDocument->OnNewDocument();
}

void CTovelPackView::OnFileOpen() {
    const QString path = m_pDialogs->OpenFileName(this, PROJECT_OPEN_FILTER);
    if (!path.isEmpty()) LoadProject(path);
}

// The title is set before reading, so a file that cannot be read still shows its name. Every line
// goes through SetEntry again, so each host file is checked again, and a refused one shows its
// error and is skipped.
void CTovelPackView::LoadProject(const QString& path) {
    emit StatusMessage({});
    ClearEntries();
    m_strProjectPath = path;
    m_pDocument->SetTitle(path);
    // A file that cannot be opened leaves the list empty.
    if (const auto lines = orv::pack::read_project_file(HostBytes(path))) {
        for (const orv::pack::ProjectLine& line : *lines) {
            // A refused host path skips its folder line; an empty folder keeps the default.
            if (SetEntry(HostText(line.host_path), true) && !line.device_folder.empty()) {
                // The project's folder replaces the default from make_entry on the row that was
                // just appended, which is the last row.
                item(rowCount() - 1, 0)->setText(QString::fromStdString(line.device_folder));
            }
        }
    }
    m_strPackPath.clear();
}

void CTovelPackView::OnFileSave() {
    // An empty list is never saved, and with no project path yet the command becomes Save As.
    if (rowCount() == 0) return;
    if (m_strProjectPath.isEmpty()) {
        OnFileSaveAs();
    } else {
        SaveProject();
    }
}

void CTovelPackView::OnFileSaveAs() {
    if (rowCount() == 0) return;
    const QString path = AskSavePath(PROJECT_SAVE_FILTER);
    if (path.isEmpty()) return;
    // The path is kept even if the write fails, so the next Save writes to the same file without
    // asking.
    m_strProjectPath = path;
    SaveProject();
}

// Each line pairs the row's host path, in file-name encoding, with the edited folder text of
// column 0 in UTF-8. The title changes only when writing succeeds.
void CTovelPackView::SaveProject() {
    std::vector<orv::pack::ProjectLine> lines;
    for (int row = 0; row < rowCount(); ++row) {
        lines.push_back({HostBytes(m_arrHostPaths[row]), item(row, 0)->text().toStdString()});
    }
    const std::string error = orv::pack::write_project_file(HostBytes(m_strProjectPath), lines);
    if (!error.empty()) {
        m_pDialogs->ShowError(this, m_strProjectPath + QStringLiteral("\n保存失败: ") +
                                        QString::fromStdString(error));
        return;
    }
    m_pDocument->SetTitle(m_strProjectPath);
}

void CTovelPackView::WritePack() {
    if (rowCount() == 0) return;
    emit StatusMessage({}); // a success from before must not stand beside a failure
    // Every device path is built and checked before the pack file is chosen.
    m_arrDevicePaths.clear();
    // Device paths are built from the folder and file-name columns. What was built is stored in
    // m_arrDevicePaths even when a row fails, and then no pack file is asked for.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 0; row < rowCount(); ++row) {
        rows.emplace_back(item(row, 0)->text().toStdString(), item(row, 1)->text().toStdString());
    }
    const orv::pack::DevicePathList paths = orv::pack::build_device_paths(rows);
    for (const std::string& path : paths.paths)
        m_arrDevicePaths.append(QByteArray::fromStdString(path));
    if (paths.failed_row) {
        m_pDialogs->ShowError(this, QString::fromStdString(paths.message));
        return;
    }

    // A pack file is chosen only once; later packs reuse it until New or Open clears it.
    if (m_strPackPath.isEmpty()) {
        const QString path = AskSavePath(PACK_FILTER);
        if (path.isEmpty()) return;
        m_strPackPath = path;
    }

    std::vector<orv::pack::PackItem> items;
    for (int row = 0; row < rowCount(); ++row) {
        // Each host path is paired with the device path at the same index.
        items.push_back({HostBytes(m_arrHostPaths[row]), paths.paths[row]});
    }
    const orv::pack::PackResult result = orv::pack::write_pack(HostBytes(m_strPackPath), items);
    if (!result.ok) {
        m_pDialogs->ShowError(this, HostText(result.failed_file) + QStringLiteral("\n") +
                                        QString::fromStdString(result.reason) +
                                        QStringLiteral("\n打包失败!"));
        return;
    }
    // The byte count is the size of the written pack file, read from disk after writing; the file
    // count is the number of entries.
    emit StatusMessage(QStringLiteral("打包成功: %1, %2个文件, %3字节")
                           .arg(QFileInfo(m_strPackPath).fileName())
                           .arg(items.size())
                           .arg(QFileInfo(m_strPackPath).size()));
}

void CTovelPackView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A left double-click edits the selected entry, or adds a new one when nothing is selected;
    // the base handler still runs afterwards.
    if (event->button() == Qt::LeftButton) {
        if (HasSelectedEntry()) {
            OnEntryModify();
        } else {
            OnEntryAdd();
        }
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void CTovelPackView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted, both on entering and on moving, so drops of
    // anything else are refused.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CTovelPackView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CTovelPackView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    // Files are added in the order of the drop; folders are passed over.
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs that are not local files are skipped. Each file goes through SetEntry on its own,
        // so one refused file shows its error while the others are still added.
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isFile()) SetEntry(path, true);
    }
}
