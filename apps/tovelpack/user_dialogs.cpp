// The real file dialogs and message boxes, the extension rule of save dialogs and
// Qt's Chinese texts.
#include "apps/tovelpack/user_dialogs.h"

#include "apps/tovelpack/about_dlg.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>

QString QtUserDialogs::OpenFileName(QWidget* parent, const QString& filter) {
    // The open dialog accepts existing files only.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

namespace {

// Qt's save dialog, which takes the chosen filter's extension as its default suffix
// when the user accepts: it adds it to a name without one before it looks for a file
// to replace, so its question names the file that is written.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        setDefaultSuffix(FilterExtension(selectedNameFilter()));
        QFileDialog::accept();
    }
};

} // namespace

SaveChoice QtUserDialogs::SaveFileName(QWidget* parent, const QString& filter) {
    // The caller adds the extension as well, for dialogs of the system that leave it out.
    SaveDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(FilterExtension(dialog.selectedNameFilter()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {dialog.selectedFiles().first(), dialog.selectedNameFilter()};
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

QString FilterExtension(const QString& filter) {
    // The patterns are inside the last parentheses, or the whole filter without them.
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) patterns = filter.mid(open + 1, close - open - 1);
    static const QRegularExpression ONE_EXTENSION(
        QStringLiteral("^\\s*\\*\\.([^*?\\[\\]\\s.]+)\\s*$"));
    const QRegularExpressionMatch match = ONE_EXTENSION.match(patterns);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString WithFilterExtension(const QString& path, const QString& filter) {
    const QString extension = FilterExtension(filter);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (extension.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + extension;
}

QTranslator* InstallQtChinese(QCoreApplication* application) {
    auto* translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
