// The simulator's window: frameless, shaped as the handheld, painted from the
// presentation's surface. It turns mouse, keyboard, drop and close events into key
// states and commands of the Simulator, and owns the popup menu "文件".
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

#include "lib/device/key_areas.h"

class QAction;
class QMenu;
class QMimeData;

namespace orv::frontend {

class Simulator;

class DeviceWindow : public QWidget {
    Q_OBJECT
public:
    explicit DeviceWindow(Simulator& simulator);

    // Places the window in the middle of the primary screen's available area.
    void Centre();

    // Greys or enables "关闭Morvane" and "复位        F8" as the simulator says.
    void UpdateProgramCommands();
    // Sets the check marks of "隔行扫描" and "黑白" from the presentation.
    void UpdateOptionChecks();
    // The whole window is to be painted afresh at the next paint.
    void RequestRepaint();

    // The left-button press and release on a window point, as the mouse gives them.
    // A press outside every key area returns false: it moves the window.
    bool MouseKeyDown(int x, int y);
    void MouseKeyUp();

    // F12: writes the screen as a PNG into the working folder; returns its path, or
    // empty when it could not be written. Ctrl+C puts the same picture on the clipboard.
    QString SaveScreenPicture();
    // A drop: one local file opens as by the Open command. False when the data holds
    // no such file or it cannot be used.
    bool OpenDropped(const QMimeData* data);
    void CopyScreenPicture();

    QMenu* file_menu() const { return file_menu_; }
    QAction* open_action() const { return open_; }
    QAction* close_action() const { return close_; }
    QAction* reset_action() const { return reset_; }
    QAction* interlaced_action() const { return interlaced_; }
    QAction* black_and_white_action() const { return black_and_white_; }
    QAction* exit_action() const { return exit_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();

    Simulator& simulator_;
    QMenu* file_menu_ = nullptr;
    QAction* open_ = nullptr;
    QAction* close_ = nullptr;
    QAction* reset_ = nullptr;
    QAction* interlaced_ = nullptr;
    QAction* black_and_white_ = nullptr;
    QAction* exit_ = nullptr;
    // The area of the last left press: its picture rectangle until the release, its key
    // code until the next press.
    std::optional<PictureRect> held_rect_;
    uint8_t held_key_ = 0;
    bool repaint_requested_ = true;
};

} // namespace orv::frontend
