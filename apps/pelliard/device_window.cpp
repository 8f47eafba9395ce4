// The simulator's window and its popup menu.
#include "apps/pelliard/device_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "apps/pelliard/simulator.h"

namespace orv::frontend {

namespace {

// The local file of a drag that carries exactly one, or empty.
QString dropped_file(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

DeviceWindow::DeviceWindow(Simulator& simulator)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), simulator_(simulator) {
    setWindowTitle(QStringLiteral("Pelliard"));
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    // The offscreen platform of the tests has no shaped windows.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMask(QRegion(window_outline(), Qt::OddEvenFill));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    BuildMenu();
    simulator_.AttachWindow(this);
}

void DeviceWindow::BuildMenu() {
    file_menu_ = new QMenu(QStringLiteral("文件"), this);
    open_ = file_menu_->addAction(QStringLiteral("打开Morvane文件..."));
    close_ = file_menu_->addAction(QStringLiteral("关闭Morvane"));
    reset_ = file_menu_->addAction(QStringLiteral("复位        F8"));
    QMenu* options = file_menu_->addMenu(QStringLiteral("设定"));
    interlaced_ = options->addAction(QStringLiteral("隔行扫描"));
    black_and_white_ = options->addAction(QStringLiteral("黑白"));
    interlaced_->setCheckable(true);
    black_and_white_->setCheckable(true);
    file_menu_->addSeparator();
    exit_ = file_menu_->addAction(QStringLiteral("退出"));

    connect(open_, &QAction::triggered, this, [this] { simulator_.OpenProgramFile(); });
    connect(close_, &QAction::triggered, this, [this] { simulator_.CloseCommand(); });
    connect(reset_, &QAction::triggered, this, [this] { simulator_.ResetCommand(); });
    connect(interlaced_, &QAction::triggered, this, [this] { simulator_.ToggleInterlaced(); });
    connect(black_and_white_, &QAction::triggered, this,
            [this] { simulator_.ToggleBlackAndWhite(); });
    connect(exit_, &QAction::triggered, this, [this] { simulator_.ExitCommand(); });
    UpdateProgramCommands();
    UpdateOptionChecks();
}

void DeviceWindow::Centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void DeviceWindow::UpdateProgramCommands() {
    const bool enabled = simulator_.program_commands_enabled();
    close_->setEnabled(enabled);
    reset_->setEnabled(enabled);
}

void DeviceWindow::UpdateOptionChecks() {
    interlaced_->setChecked(simulator_.presentation().interlaced());
    black_and_white_->setChecked(simulator_.presentation().black_and_white());
}

void DeviceWindow::RequestRepaint() {
    repaint_requested_ = true;
    update();
}

void DeviceWindow::paintEvent(QPaintEvent* event) {
    if (repaint_requested_) {
        repaint_requested_ = false;
        simulator_.presentation().RepaintWindow(&simulator_.machine().memory[SCREEN_MEMORY]);
    }
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area, simulator_.presentation().surface(), area);
}

bool DeviceWindow::MouseKeyDown(int x, int y) {
    held_rect_.reset();
    held_key_ = 0;
    const std::optional<KeyArea> area = hit_key_area(x, y);
    if (!area) return false;
    held_rect_ = key_picture_rect(*area);
    held_key_ = area->key;
    update(simulator_.presentation().ShowKeyPicture(*held_rect_, true));
    simulator_.keyboard().hold(held_key_);
    return true;
}

void DeviceWindow::MouseKeyUp() {
    simulator_.keyboard().unhold(held_key_);
    if (held_rect_) update(simulator_.presentation().ShowKeyPicture(*held_rect_, false));
    held_rect_.reset();
}

void DeviceWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (!MouseKeyDown(point.x(), point.y()) && windowHandle())
            windowHandle()->startSystemMove();
    } else if (event->button() == Qt::RightButton) {
        file_menu_->exec(mapToGlobal(point));
    }
}

void DeviceWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) MouseKeyUp();
}

void DeviceWindow::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F8:
        if (modifiers == Qt::NoModifier) return simulator_.ResetCommand();
        break;
    case Qt::Key_F12: SaveScreenPicture(); return;
    case Qt::Key_F4:
        if (modifiers == Qt::AltModifier) return simulator_.ExitCommand();
        break;
    case Qt::Key_C:
        if (modifiers == Qt::ControlModifier) return CopyScreenPicture();
        break;
    default: break;
    }
    simulator_.keyboard().press(event->key(), event->nativeScanCode());
}

void DeviceWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    simulator_.keyboard().release(event->key(), event->nativeScanCode());
}

void DeviceWindow::focusOutEvent(QFocusEvent* event) {
    simulator_.keyboard().release_all();
    QWidget::focusOutEvent(event);
}

void DeviceWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        simulator_.keyboard().release_all();
    QWidget::changeEvent(event);
}

void DeviceWindow::closeEvent(QCloseEvent* event) {
    simulator_.ExitCommand();
    event->accept();
}

void DeviceWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void DeviceWindow::dropEvent(QDropEvent* event) {
    if (dropped_file(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    OpenDropped(event->mimeData());
}

bool DeviceWindow::OpenDropped(const QMimeData* data) {
    const QString path = dropped_file(data);
    return !path.isEmpty() && simulator_.OpenProgram(path);
}

QString DeviceWindow::SaveScreenPicture() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder = QDir::current();
    QString path = folder.filePath(QStringLiteral("pelliard-%1.png").arg(stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("pelliard-%1-%2.png").arg(stamp).arg(n));
    return simulator_.presentation().ScreenPicture().save(path, "PNG") ? path : QString();
}

void DeviceWindow::CopyScreenPicture() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(simulator_.presentation().ScreenPicture());
}

} // namespace orv::frontend
