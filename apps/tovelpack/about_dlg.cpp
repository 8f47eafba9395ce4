// The about box: icon, program name and version, one OK button.
#include "apps/tovelpack/about_dlg.h"

#include "apps/tovelpack/icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Builds a fixed-size about box: the application icon at 32 x 32 pixels sits top-aligned beside
// two lines of text, and the OK button's accepted signal closes the dialog through accept. The
// size is fixed at the layout's size hint, so the box cannot be resized.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于MorvanePack"));
    auto* icon = new QLabel;
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("MorvanePack 1.0 版\nMorvane打包工具"));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setFixedSize(sizeHint());
}
