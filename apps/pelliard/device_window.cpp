// The simulator's window and its popup menu.
#include "apps/pelliard/device_window.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <QTransform>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "apps/pelliard/gif_recording.h"
#include "apps/pelliard/pictures_folder.h"
#include "apps/pelliard/save_slots.h"
#include "apps/pelliard/session_recording.h"
#include "apps/pelliard/settings.h"
#include "apps/pelliard/simulator.h"
#include "lib/gif/gif_recorder.h"

namespace orv::frontend {

namespace {

// The local file of a drag that carries exactly one, or empty.
QString dropped_file(const QMimeData* data) {
    // Only a drag of exactly one URL counts; none or several give an empty path, and
    // dragEnterEvent then refuses the drag.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    // A URL that is not a local file, such as a web address, also gives an empty path.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The style of "存档" and "读档": items as high as the slots' screen pictures need to be
// recognised (a 2:1 picture in an icon square of this side).
class SlotMenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Only the small icon size is changed; every other metric comes from the base style.
        if (metric == PM_SmallIconSize) return 48;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// How long a note stays on the case.
constexpr int NOTE_MILLISECONDS = 5000;
// Where a note goes on the device picture: across the case's upper half of the
// keyboard part, over the maker's name and the speaker, clear of every key.
const QRect NOTE_AREA(14, 312, 407, 110);

// True for factors such as 1.0 and 2.0, false for 1.5; paintEvent smooths only at factors that are
// not whole.
bool whole(double factor) { return factor == std::floor(factor); }

} // namespace

// The note and its timer are made before ApplyZoom, which places the note, and the menu before
// ApplyZoom, which checks a zoom item; AttachWindow comes last, once the window is complete.
DeviceWindow::DeviceWindow(Simulator& simulator)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), simulator_(simulator) {
    setWindowTitle(QStringLiteral("Pelliard"));
    // paintEvent fills its whole area itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignCenter);
    // Selectable, so that a path shown in a note can be copied.
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(22, 24, 30, 230); color: rgb(225, 228, 235);"
        " border: 1px solid rgb(255, 184, 40); border-radius: 5px; padding: 4px; }"));
    note_->hide();
    note_timer_ = new QTimer(this);
    // Single-shot; ShowNote restarts it, so a new note gets the full time again.
    note_timer_->setSingleShot(true);
    connect(note_timer_, &QTimer::timeout, note_, &QWidget::hide);
    BuildMenu();
    ApplyZoom();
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
    QMenu* zoom = options->addMenu(QStringLiteral("缩放"));
    auto* zoom_group = new QActionGroup(this);
    // One checkable item per factor, in ZOOM_FACTORS order; ApplyZoom relies on item i matching
    // ZOOM_FACTORS[i].
    for (const double factor : ZOOM_FACTORS) {
        QAction* action = zoom->addAction(QStringLiteral("%1倍").arg(factor));
        action->setCheckable(true);
        zoom_group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, factor] { simulator_.ZoomCommand(factor); });
        zoom_actions_ << action;
    }
    BuildRunMenu();
    file_menu_->addSeparator();
    exit_ = file_menu_->addAction(QStringLiteral("退出"));

    connect(open_, &QAction::triggered, this, [this] { simulator_.OpenProgramFile(); });
    connect(close_, &QAction::triggered, this, [this] { simulator_.CloseCommand(); });
    connect(reset_, &QAction::triggered, this, [this] { simulator_.ResetCommand(); });
    connect(interlaced_, &QAction::triggered, this, [this] { simulator_.ToggleInterlaced(); });
    connect(black_and_white_, &QAction::triggered, this,
            [this] { simulator_.ToggleBlackAndWhite(); });
    connect(exit_, &QAction::triggered, this, [this] { simulator_.ExitCommand(); });
    // The items' first enabled and checked states are read from the simulator.
    UpdateProgramCommands();
    UpdateOptionChecks();
}

void DeviceWindow::BuildRunMenu() {
    run_menu_ = file_menu_->addMenu(QStringLiteral("运行"));
    pause_ = run_menu_->addAction(QStringLiteral("暂停/继续    F10"));
    pause_->setCheckable(true);
    advance_ = run_menu_->addAction(QStringLiteral("前进一帧    F11"));
    // From the menu the held keys' commands go on until chosen again.
    fast_forward_ = run_menu_->addAction(QStringLiteral("快进        Tab"));
    fast_forward_->setCheckable(true);
    rewind_ = run_menu_->addAction(QStringLiteral("倒带        Backspace"));
    rewind_->setCheckable(true);
    run_menu_->addSeparator();
    save_menu_ = run_menu_->addMenu(QStringLiteral("存档"));
    load_menu_ = run_menu_->addMenu(QStringLiteral("读档"));
    // Slots are numbered from 1; the lists of slot items are indexed by slot - 1.
    for (int slot = 1; slot <= SAVE_SLOTS; ++slot) {
        QAction* save = save_menu_->addAction(QString::number(slot));
        connect(save, &QAction::triggered, this, [this, slot] { simulator_.SaveSlot(slot); });
        save_slot_actions_ << save;
        QAction* load = load_menu_->addAction(QString::number(slot));
        connect(load, &QAction::triggered, this, [this, slot] { simulator_.LoadSlot(slot); });
        load_slot_actions_ << load;
    }
    // One style serves both menus; setStyle does not take ownership, so the window owns it as its
    // parent.
    auto* slot_style = new SlotMenuStyle;
    slot_style->setParent(this);
    save_menu_->setStyle(slot_style);
    load_menu_->setStyle(slot_style);
    // The slot labels and pictures are read from disk each time either menu opens, so they show
    // the files as they are.
    connect(save_menu_, &QMenu::aboutToShow, this, &DeviceWindow::UpdateSlotItems);
    connect(load_menu_, &QMenu::aboutToShow, this, &DeviceWindow::UpdateSlotItems);
    quick_save_ = run_menu_->addAction(QStringLiteral("快速存档    F7"));
    quick_load_ = run_menu_->addAction(QStringLiteral("快速读档    F9"));
    run_menu_->addSeparator();
    gif_ = run_menu_->addAction(QStringLiteral("录制GIF    Insert"));
    gif_->setCheckable(true);
    QMenu* gif_options = run_menu_->addMenu(QStringLiteral("GIF设定"));
    gif_whole_device_ = gif_options->addAction(QStringLiteral("整个设备"));
    gif_whole_device_->setCheckable(true);
    gif_options->addSeparator();
    auto* scale_group = new QActionGroup(this);
    // Item i stands for scale i + 1; UpdateRunningCommands checks them by that rule.
    for (int scale = 1; scale <= gif::SCALE_MAX; ++scale) {
        QAction* action = gif_options->addAction(QStringLiteral("%1倍").arg(scale));
        action->setCheckable(true);
        scale_group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, scale] { simulator_.gif_options().scale = scale; });
        gif_scale_actions_ << action;
    }
    run_menu_->addSeparator();
    add_recording_item(run_menu_, simulator_);

    connect(pause_, &QAction::triggered, this, [this] { simulator_.TogglePauseCommand(); });
    connect(advance_, &QAction::triggered, this, [this] { simulator_.AdvanceFrameCommand(); });
    // The checked state is passed through: from the menu, fast forward and rewind stay on until
    // chosen again, while their keys act only while held.
    connect(fast_forward_, &QAction::triggered, this,
            [this](bool on) { simulator_.SetFastForward(on); });
    connect(rewind_, &QAction::triggered, this, [this](bool on) { simulator_.SetRewinding(on); });
    connect(quick_save_, &QAction::triggered, this, [this] { simulator_.QuickSave(); });
    connect(quick_load_, &QAction::triggered, this, [this] { simulator_.QuickLoad(); });
    connect(gif_, &QAction::triggered, this, [this] { simulator_.ToggleGifCommand(); });
    connect(gif_whole_device_, &QAction::triggered, this,
            [this](bool on) { simulator_.gif_options().whole_device = on; });
    UpdateRunningCommands();
}

void DeviceWindow::UpdateRunningCommands() {
    // Does nothing while the run menu is not yet built.
    if (!run_menu_) return;
    const bool running = simulator_.program_commands_enabled();
    for (QAction* action : {pause_, advance_, fast_forward_, rewind_, quick_save_, quick_load_})
        action->setEnabled(running);
    save_menu_->menuAction()->setEnabled(running);
    load_menu_->menuAction()->setEnabled(running);
    // While a recording runs, its item stays enabled even with the program commands off, so the
    // recording can still be stopped.
    gif_->setEnabled(running || simulator_.gif_recording());
    pause_->setChecked(simulator_.user_paused());
    fast_forward_->setChecked(simulator_.fast_forward());
    rewind_->setChecked(simulator_.rewinding());
    gif_->setChecked(simulator_.gif_recording());
    const GifOptions& options = simulator_.gif_options();
    gif_whole_device_->setChecked(options.whole_device);
    // For example, scale 2 checks the second item.
    for (qsizetype i = 0; i < gif_scale_actions_.size(); ++i)
        gif_scale_actions_[i]->setChecked(i + 1 == options.scale);
}

void DeviceWindow::UpdateSlotItems() {
    const std::string folder = simulator_.StatesFolder();
    for (int slot = 1; slot <= SAVE_SLOTS; ++slot) {
        // Without a states folder every slot is shown as empty.
        const QString state =
            folder.empty() ? QString() : QFile::decodeName(slot_state_path(folder, slot).c_str());
        const QFileInfo info(state);
        // A slot counts as saved only when its state file is a regular file; a missing or
        // unreadable picture just leaves the item without an icon.
        const bool saved = !state.isEmpty() && info.isFile();
        const QString text =
            saved ? QStringLiteral("%1  %2").arg(slot).arg(
                        info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                  : QStringLiteral("%1  空").arg(slot);
        QIcon icon;
        if (saved) {
            const QPixmap picture(QFile::decodeName(slot_picture_path(folder, slot).c_str()));
            if (!picture.isNull()) icon = QIcon(picture);
        }
        for (QAction* action : {save_slot_actions_[slot - 1], load_slot_actions_[slot - 1]}) {
            action->setText(text);
            action->setIcon(icon);
        }
        // Only saved slots can be loaded; saving is offered for every slot.
        load_slot_actions_[slot - 1]->setEnabled(saved);
    }
}

// The keys whose presses keyReleaseEvent does not pass to the program; their releases are held
// back too.
bool DeviceWindow::IsCommandKey(int qt_key) {
    switch (qt_key) {
    case Qt::Key_F7:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_Pause:
    case Qt::Key_Tab:
    case Qt::Key_Backspace:
    case Qt::Key_Insert: return true;
    default: return false;
    }
}

// Centres the window in the primary screen's available area; without a primary screen the window
// stays where it is.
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
    // Opening depends on the debugger, separately from the other program commands.
    open_->setEnabled(simulator_.open_allowed());
    UpdateRunningCommands();
}

void DeviceWindow::UpdateOptionChecks() {
    interlaced_->setChecked(simulator_.presentation().interlaced());
    black_and_white_->setChecked(simulator_.presentation().black_and_white());
}

// The flag makes the next paintEvent rebuild the whole surface from screen memory; update() merges
// repeated requests into one paint.
void DeviceWindow::RequestRepaint() {
    repaint_requested_ = true;
    update();
}

void DeviceWindow::UpdateArea(const QRect& surface_rect) {
    if (surface_rect.isEmpty()) return;
    // At zoom 1 surface and window coordinates are the same.
    if (zoom_ == 1.0) return update(surface_rect);
    // Rounded outwards, and a pixel more for the smoothing's reach.
    const QRectF shown(surface_rect.x() * zoom_, surface_rect.y() * zoom_,
                       surface_rect.width() * zoom_, surface_rect.height() * zoom_);
    // For example, at zoom 1.5 the rect (10,10,3,3) becomes (15,15,4.5,4.5), is aligned to
    // (15,15,5,5) and widened to (14,14,7,7).
    update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Rounded up, so the window is never smaller than the scaled picture; paintEvent fills the part
// beyond it with black.
QSize DeviceWindow::SizeAt(double factor) {
    return {static_cast<int>(std::ceil(WINDOW_WIDTH * factor)),
            static_cast<int>(std::ceil(WINDOW_HEIGHT * factor))};
}

void DeviceWindow::SetZoom(double factor) {
    // Factors that zoom_factor rejects, and the current factor, change nothing.
    if (!zoom_factor(factor) || factor == zoom_) return;
    const QPoint centre = geometry().center();
    zoom_ = factor;
    ApplyZoom();
    // A visible window keeps its centre across the resize; a hidden one keeps its position.
    if (isVisible()) move(centre - QPoint(width() / 2, height() / 2));
}

void DeviceWindow::ApplyZoom() {
    // The window mask is the device outline scaled by the same factor, so the shape fits the
    // picture.
    setFixedSize(SizeAt(zoom_));
    // The offscreen platform of the tests has no shaped windows.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMask(
            QRegion(QTransform::fromScale(zoom_, zoom_).map(window_outline()), Qt::OddEvenFill));
    // Checks the item whose factor equals the new zoom; the group unchecks the others.
    for (qsizetype i = 0; i < zoom_actions_.size(); ++i)
        zoom_actions_[i]->setChecked(ZOOM_FACTORS[i] == zoom_);
    PlaceNote();
    update();
}

// Floor rather than truncation, so a point left of the window maps to -1, not 0; at zoom 1.5, x =
// 4 gives 2.
QPoint DeviceWindow::ToSurface(QPoint window_point) const {
    return {static_cast<int>(std::floor(window_point.x() / zoom_)),
            static_cast<int>(std::floor(window_point.y() / zoom_))};
}

void DeviceWindow::paintEvent(QPaintEvent* event) {
    // The flag is cleared first, so that a request made while repainting is kept for the next
    // paint.
    if (repaint_requested_) {
        repaint_requested_ = false;
        simulator_.presentation().RepaintWindow(&simulator_.machine().memory[SCREEN_MEMORY]);
    }
    QPainter painter(this);
    const QImage& surface = simulator_.presentation().surface();
    const QRect area = event->rect();
    if (zoom_ == 1.0) {
        // At zoom 1 the area is copied pixel for pixel.
        painter.drawImage(area, surface, area);
        return;
    }
    // The surface pixels under the area, with a margin so that smoothing near the
    // area's edge reads the true neighbours.
    const QRect source = QRect(ToSurface(area.topLeft()), ToSurface(area.bottomRight()))
                             .adjusted(-1, -1, 1, 1)
                             .intersected(surface.rect());
    // At a whole factor each pixel becomes a sharp block; only fractional factors smooth and need
    // the black edge.
    if (!whole(zoom_)) {
        painter.fillRect(area, Qt::black); // the rounded-up edge beyond the picture
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // The target may reach past the area; the painter is clipped to the paint event's region.
    const QRectF target(source.x() * zoom_, source.y() * zoom_, source.width() * zoom_,
                        source.height() * zoom_);
    painter.drawImage(target, surface, source);
}

// Clears any earlier held key first; false when the point hits no key, so the caller may move the
// window instead.
bool DeviceWindow::MouseKeyDown(int x, int y) {
    held_rect_.reset();
    held_key_ = 0;
    const QPoint at = ToSurface({x, y});
    const std::optional<KeyArea> area = hit_key_area(at.x(), at.y());
    if (!area) return false;
    held_rect_ = key_picture_rect(*area);
    held_key_ = area->key;
    // Only the key's picture area, scaled into the window, is repainted.
    UpdateArea(simulator_.presentation().ShowKeyPicture(*held_rect_, true));
    simulator_.keyboard().hold(held_key_);
    return true;
}

void DeviceWindow::MouseKeyUp() {
    simulator_.keyboard().unhold(held_key_);
    if (held_rect_) UpdateArea(simulator_.presentation().ShowKeyPicture(*held_rect_, false));
    held_rect_.reset();
}

// A left press off the keys drags the frameless window through the system; a right press opens the
// menu at the cursor, and exec returns only when the menu closes.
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
    // A left release ends a held key, wherever the pointer is.
    if (event->button() == Qt::LeftButton) MouseKeyUp();
}

void DeviceWindow::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so a held key is one press, and toggles such as pause do not
    // flicker.
    if (event->isAutoRepeat()) return;
    // The keypad flag is dropped, so that it does not stop the modifier tests below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F8:
        // F8 resets only without modifiers; with them it reaches the program.
        if (modifiers == Qt::NoModifier) return simulator_.ResetCommand();
        break;
    case Qt::Key_F12: SaveScreenPicture(); return;
    // Home toggles the session recording whatever the modifiers.
    case Qt::Key_Home: return toggle_session_recording(simulator_);
    case Qt::Key_F4:
        if (modifiers == Qt::AltModifier) return simulator_.ExitCommand();
        break;
    case Qt::Key_C:
        if (modifiers == Qt::ControlModifier) return CopyScreenPicture();
        break;
    // The running commands' keys are the window's whatever the modifiers: the program
    // never sees them.
    case Qt::Key_F10:
    case Qt::Key_Pause: return simulator_.TogglePauseCommand();
    case Qt::Key_F11: return simulator_.AdvanceFrameCommand();
    case Qt::Key_Tab: return simulator_.SetFastForward(true);
    case Qt::Key_Backspace: return simulator_.SetRewinding(true);
    case Qt::Key_F7: simulator_.QuickSave(); return;
    case Qt::Key_F9: simulator_.QuickLoad(); return;
    case Qt::Key_Insert: return simulator_.ToggleGifCommand();
    default: break;
    }
    // Every other key goes to the machine's keyboard with its native scan code.
    simulator_.keyboard().press(event->key(), event->nativeScanCode());
}

void DeviceWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    // Releasing Tab or Backspace ends fast forward or rewind, so from the keyboard they last only
    // while held.
    if (event->key() == Qt::Key_Tab) return simulator_.SetFastForward(false);
    if (event->key() == Qt::Key_Backspace) return simulator_.SetRewinding(false);
    // The other command keys' releases are held back, as their presses never reach the program.
    if (IsCommandKey(event->key())) return;
    simulator_.keyboard().release(event->key(), event->nativeScanCode());
}

// Keys released while the window has no focus never arrive, so all are released here, along with
// the held commands.
void DeviceWindow::ReleaseAllKeys() {
    simulator_.keyboard().release_all();
    simulator_.SetFastForward(false);
    simulator_.SetRewinding(false);
}

void DeviceWindow::focusOutEvent(QFocusEvent* event) {
    ReleaseAllKeys();
    QWidget::focusOutEvent(event);
}

void DeviceWindow::changeEvent(QEvent* event) {
    // Deactivation alone, without losing focus, also releases every key.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ReleaseAllKeys();
    QWidget::changeEvent(event);
}

void DeviceWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is the Exit command.
    simulator_.ExitCommand();
    event->accept();
}

void DeviceWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only a drag of a single local file is accepted; any other drop is refused at entry.
    if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void DeviceWindow::dropEvent(QDropEvent* event) {
    if (dropped_file(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    OpenDropped(event->mimeData());
}

// False when the drag carries no single local file, when a debugger holds the program (a note says
// so), or when OpenProgram fails.
bool DeviceWindow::OpenDropped(const QMimeData* data) {
    const QString path = dropped_file(data);
    if (path.isEmpty()) return false;
    if (!simulator_.open_allowed()) {
        ShowNote(QStringLiteral("调试器正在调试当前程序，不能打开其他程序。"));
        return false;
    }
    return simulator_.OpenProgram(path);
}

// Returns the saved file's path, or empty after showing a note on failure.
QString DeviceWindow::SaveScreenPicture() {
    const QString folder_path =
        QFile::decodeName(screenshot_folder(pictures_environment()).c_str());
    const QDir folder(folder_path);
    // mkpath(".") makes the folder and any missing parents; an empty folder path counts as a
    // failure.
    if (folder_path.isEmpty() || !folder.mkpath(QStringLiteral("."))) {
        ShowNote(QStringLiteral("无法创建截图文件夹 %1").arg(folder_path));
        return {};
    }
    const QString path = new_picture_path(folder_path, QStringLiteral("png"));
    if (!simulator_.presentation().ScreenPicture().save(path, "PNG")) {
        ShowNote(QStringLiteral("无法保存截图 %1").arg(path));
        return {};
    }
    ShowNote(QStringLiteral("截图已保存：%1").arg(path));
    return path;
}

// A new note replaces the shown one and gets its full time again.
void DeviceWindow::ShowNote(const QString& text) {
    note_->setText(text);
    PlaceNote();
    note_->show();
    note_->raise();
    note_timer_->start(NOTE_MILLISECONDS);
}

void DeviceWindow::PlaceNote() {
    // May be called before the label exists; then nothing is placed.
    if (!note_) return;
    // The label keeps its own font size; it sits centred in the scaled area, as high
    // as its text needs.
    const QRect area = QRectF(NOTE_AREA.x() * zoom_, NOTE_AREA.y() * zoom_,
                              NOTE_AREA.width() * zoom_, NOTE_AREA.height() * zoom_)
                           .toRect();
    // Text taller than the area is cut to the area's height; for example, at zoom 2 the area is
    // (28,624,814,220).
    const int height = std::min(area.height(), note_->heightForWidth(area.width()));
    note_->setGeometry(area.x(), area.y() + (area.height() - height) / 2, area.width(), height);
}

void DeviceWindow::CopyScreenPicture() {
    // Nothing is copied when there is no clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(simulator_.presentation().ScreenPicture());
}

} // namespace orv::frontend
