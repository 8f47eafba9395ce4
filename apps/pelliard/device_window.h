// The simulator's window: frameless, shaped as the handheld, painted from the
// presentation's surface at the chosen zoom. It turns mouse, keyboard, drop and close
// events into key states and commands of the Simulator, owns the popup menu "文件" (with
// its submenu "运行" of running commands), and shows short notes (where a screenshot
// went) on the case for a few seconds.
//
// Keys of the running commands, never seen by the program: F10 or Pause (pause /
// resume), F11 (one display frame), Tab held (fast forward), Backspace held (rewind),
// F7 (quick save), F9 (quick load), Insert (GIF recording).
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

#include "lib/device/key_areas.h"

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QTimer;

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
    // Greys and checks the items of "运行" as the simulator's running commands stand.
    void UpdateRunningCommands();
    // The texts and icons of the slots in "存档" and "读档" from the slot files.
    void UpdateSlotItems();
    // Whether a Qt key (without modifiers) is one of the running commands' keys.
    static bool IsCommandKey(int qt_key);
    // The whole window is to be painted afresh at the next paint.
    void RequestRepaint();
    // The part of the window that shows this rectangle of the presentation's surface
    // is to be painted at the next paint.
    void UpdateArea(const QRect& surface_rect);

    // The device picture at factor times its size (one of ZOOM_FACTORS; others are
    // ignored): the window, its shape and the clicks follow. Whole factors show every
    // pixel as a sharp square, the others are smoothed. The window keeps its centre.
    void SetZoom(double factor);
    double zoom() const { return zoom_; }
    // The window size at a factor: the device picture's, scaled and rounded up.
    static QSize SizeAt(double factor);

    // The left-button press and release on a window point, as the mouse gives them.
    // A press outside every key area returns false: it moves the window.
    bool MouseKeyDown(int x, int y);
    void MouseKeyUp();

    // F12: writes the screen as a PNG into "pelliard/" of the user's pictures folder
    // (pictures_folder.h), made when missing, and shows where it went; returns its path,
    // or empty when it could not be written (said on the window as well). Ctrl+C puts
    // the same picture on the clipboard.
    QString SaveScreenPicture();
    // Shows text on the case for a few seconds; a newer note replaces it.
    void ShowNote(const QString& text);
    QLabel* note_label() const { return note_; }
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
    // "缩放"'s items, one per ZOOM_FACTORS entry in that order.
    const QList<QAction*>& zoom_actions() const { return zoom_actions_; }
    QAction* exit_action() const { return exit_; }
    QMenu* run_menu() const { return run_menu_; }
    QAction* pause_action() const { return pause_; }
    QAction* advance_action() const { return advance_; }
    QAction* fast_forward_action() const { return fast_forward_; }
    QAction* rewind_action() const { return rewind_; }
    QAction* quick_save_action() const { return quick_save_; }
    QAction* quick_load_action() const { return quick_load_; }
    QAction* gif_action() const { return gif_; }
    QAction* gif_whole_device_action() const { return gif_whole_device_; }
    // "GIF设定"'s scales 1 to 4.
    const QList<QAction*>& gif_scale_actions() const { return gif_scale_actions_; }
    // "存档"'s and "读档"'s items, slot 1 first.
    const QList<QAction*>& save_slot_actions() const { return save_slot_actions_; }
    const QList<QAction*>& load_slot_actions() const { return load_slot_actions_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Tab is fast forward, never a move of the focus.
    bool focusNextPrevChild(bool) override { return false; }
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    void BuildRunMenu();
    // Every key counts as released: the held commands end too.
    void ReleaseAllKeys();
    // Size, shape and check marks for zoom_.
    void ApplyZoom();
    void PlaceNote();
    // The surface point a window point shows.
    QPoint ToSurface(QPoint window_point) const;

    Simulator& simulator_;
    QMenu* file_menu_ = nullptr;
    QAction* open_ = nullptr;
    QAction* close_ = nullptr;
    QAction* reset_ = nullptr;
    QAction* interlaced_ = nullptr;
    QAction* black_and_white_ = nullptr;
    QAction* exit_ = nullptr;
    QList<QAction*> zoom_actions_;
    QMenu* run_menu_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* advance_ = nullptr;
    QAction* fast_forward_ = nullptr;
    QAction* rewind_ = nullptr;
    QMenu* save_menu_ = nullptr;
    QMenu* load_menu_ = nullptr;
    QAction* quick_save_ = nullptr;
    QAction* quick_load_ = nullptr;
    QAction* gif_ = nullptr;
    QAction* gif_whole_device_ = nullptr;
    QList<QAction*> gif_scale_actions_;
    QList<QAction*> save_slot_actions_;
    QList<QAction*> load_slot_actions_;
    QLabel* note_ = nullptr;
    QTimer* note_timer_ = nullptr;
    double zoom_ = 1.0;
    // The area of the last left press: its picture rectangle until the release, its key
    // code until the next press.
    std::optional<PictureRect> held_rect_;
    uint8_t held_key_ = 0;
    bool repaint_requested_ = true;
};

} // namespace orv::frontend
