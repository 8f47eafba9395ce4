// The list view: the entries of the pack with all commands of the pack builder.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTableWidget>

class CTovelPackDoc;
class UserDialogs;

class CTovelPackView : public QTableWidget {
    Q_OBJECT
public:
    CTovelPackView(CTovelPackDoc* document, UserDialogs* dialogs, QWidget* parent = nullptr);

    // Commands.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void WritePack();
    void OnEntryAdd();
    void OnEntryModify();
    void OnEntryDelete();
    void OnEntryDeleteAll();

    // Enabling of Modify, Delete and Delete all.
    bool HasSelectedEntry() const { return SelectedRow() >= 0; }

    // Adds an entry for the host file (insert) or puts it into the selected entry.
    // False when the file is refused.
    bool SetEntry(const QString& host_path, bool insert);
    QString ChooseSourceFile();
    void ClearEntries();
    // Replaces the list with the project file's entries.
    void LoadProject(const QString& path);
    void SaveProject();

    int SelectedRow() const;
    const QStringList& HostPaths() const { return m_arrHostPaths; }
    const QString& ProjectPath() const { return m_strProjectPath; }
    const QString& PackPath() const { return m_strPackPath; }
    const QList<QByteArray>& DevicePaths() const { return m_arrDevicePaths; }

signals:
    // The entries or the selection changed, so command enabling may have changed.
    void CommandStateChanged();
    // A text for the status bar; an empty one takes the last away.
    void StatusMessage(const QString& text);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A file to write, chosen with filters; empty on Cancel.
    QString AskSavePath(const QString& filters);
    void SetRowTexts(int row, const QString& folder, const QString& name, quint64 length);
    void ScrollOneStepLeft();

    CTovelPackDoc* m_pDocument;
    UserDialogs* m_pDialogs;
    QStringList m_arrHostPaths;         // host path of row i at index i
    QList<QByteArray> m_arrDevicePaths; // GBK device paths of the last pack command
    QString m_strProjectPath;
    QString m_strPackPath;
    QFont m_font;
};
