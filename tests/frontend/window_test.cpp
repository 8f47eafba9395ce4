// The window's own choices and notes: the display options and the zoom kept across
// starts in pelliard.ini (orvo.ini left to its two keys), the zoomed window's size,
// picture and key clicks, where F12 puts its screenshots and the note that says so, and
// Qt's own texts in Chinese.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/pictures_folder.h"
#include "apps/pelliard/settings.h"
#include "apps/pelliard/shell.h"
#include "apps/pelliard/simulator.h"
#include "lib/device/key_areas.h"
#include "lib/testing/test_machine.h"
#include "tests/frontend/frontend_support.h"

namespace orv::frontend {
namespace {

using orv::test::TempDir;
using test::ScopedVariable;

TEST(WindowSettings, KeptAcrossANewSettingsObject) {
    TempDir dir;
    const QString path = QString::fromStdString((dir / "pelliard.ini").string());
    {
        // A file that does not exist gives the defaults: both options off and zoom 1.0.
        WindowSettings fresh(path);
        EXPECT_FALSE(fresh.interlaced());
        EXPECT_FALSE(fresh.black_and_white());
        EXPECT_EQ(fresh.zoom(), 1.0);
    }
    // Each offered factor with both option states is written by one object and read by a new one,
    // so the values come from the file.
    for (const double factor : ZOOM_FACTORS) {
        for (const bool on : {true, false}) {
            {
                WindowSettings written(path);
                written.set_interlaced(on);
                // Black-and-white is set opposite to interlaced, so a swap of the two keys would
                // show.
                written.set_black_and_white(!on);
                written.set_zoom(factor);
                ASSERT_TRUE(written.save());
            }
            const WindowSettings read(path);
            EXPECT_EQ(read.interlaced(), on) << factor;
            EXPECT_EQ(read.black_and_white(), !on) << factor;
            EXPECT_EQ(read.zoom(), factor);
        }
    }
    // A factor the window does not offer is not written.
    {
        WindowSettings written(path);
        written.set_zoom(2.5);
        ASSERT_TRUE(written.save());
    }
    // The last loop pass wrote the last entry of ZOOM_FACTORS. 2.5 is not written, so that value
    // is still on disk.
    EXPECT_EQ(WindowSettings(path).zoom(), ZOOM_FACTORS[std::size(ZOOM_FACTORS) - 1]);
}

TEST(WindowSettings, ValuesWrittenByHandReadAsTheyMeanOrAsTheDefault) {
    const struct {
        const char* text;
        bool interlaced;
        bool black_and_white;
        double zoom;
    } cases[] = {
        {"[Display]\nInterlaced=true\nBlackAndWhite=TRUE\nZoom=2\n", true, true, 2.0},
        {"[Display]\nInterlaced=1\nBlackAndWhite=yes\nZoom=2.5\n", false, false, 1.0},
        {"[Display]\nZoom=abc\n", false, false, 1.0},
        {"[Display]\nZoom=1.50\n", false, false, 1.5},
        {"[Display]\nZoom=0\n", false, false, 1.0},
        {"", false, false, 1.0},
    };
    // A fresh folder per case, so no file carries over between rows.
    for (const auto& c : cases) {
        TempDir dir;
        std::ofstream(dir / "pelliard.ini") << c.text;
        const WindowSettings settings(QString::fromStdString((dir / "pelliard.ini").string()));
        EXPECT_EQ(settings.interlaced(), c.interlaced) << c.text;
        EXPECT_EQ(settings.black_and_white(), c.black_and_white) << c.text;
        // The rows show that only true in any letter case counts as on, while "1" and "yes" read
        // as off. Zoom accepts offered factors, so "1.50" gives 1.5, while 2.5, 0 and "abc" fall
        // back to 1.0.
        EXPECT_EQ(settings.zoom(), c.zoom) << c.text;
    }
}

TEST(PicturesFolder, TheRule) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string config = (dir / "config").string();
    std::filesystem::create_directories(config);
    const auto user_dirs = [&](const std::string& text) {
        std::ofstream(std::filesystem::path(config) / "user-dirs.dirs") << text;
    };
    const struct {
        const char* pictures;    // $XDG_PICTURES_DIR
        const char* user_dirs;   // the user-dirs file; nullptr: none
        const char* config_home; // $XDG_CONFIG_HOME; "" unset, "C" the test's folder
        std::string folder;
    } cases[] = {
        {"/srv/shots", nullptr, "", "/srv/shots/pelliard/"},
        {"/srv/shots/", "XDG_PICTURES_DIR=\"/elsewhere\"\n", "C", "/srv/shots/pelliard/"},
        {"shots", nullptr, "", home + "/pelliard/"}, // a relative path is ignored
        {"", nullptr, "", home + "/pelliard/"},
        {"", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "C", home + "/Bilder/pelliard/"},
        {"", "# XDG_PICTURES_DIR=\"/no\"\nXDG_PICTURES_DIR=\"/data/pics\"\n", "C",
         "/data/pics/pelliard/"},
        {"", "XDG_PICTURES_DIR=\"$HOME/\"\n", "C", home + "/pelliard/"}, // turned off
        {"", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "C", home + "/pelliard/"},
        {"", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", home + "/pelliard/"}, // not read
    };
    for (const auto& c : cases) {
        // The file is removed before each row so one row's file cannot leak into the next.
        std::filesystem::remove(std::filesystem::path(config) / "user-dirs.dirs");
        if (c.user_dirs) user_dirs(c.user_dirs);
        PicturesEnvironment environment;
        environment.xdg_pictures_dir = c.pictures;
        // "C" selects the test's config folder and anything else leaves XDG_CONFIG_HOME empty. The
        // last row shows the file is then not read from that folder.
        environment.xdg_config_home = std::string(c.config_home) == "C" ? config : "";
        environment.home = home;
        // The rows show that an absolute XDG_PICTURES_DIR wins over the file without its slash
        // doubled, that "$HOME" is expanded, that commented lines are skipped, and that "$HOME/"
        // or a file without a pictures line fall back to home.
        EXPECT_EQ(screenshot_folder(environment), c.folder)
            << c.pictures << " | " << (c.user_dirs ? c.user_dirs : "-");
    }
    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    std::filesystem::create_directories(dir / "home" / ".config");
    std::ofstream(dir / "home" / ".config" / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    EXPECT_EQ(screenshot_folder({"", "", home}), home + "/Pictures/pelliard/");
    // With no home either, nothing can be built and the result is empty.
    EXPECT_EQ(screenshot_folder({"", "", ""}), "");
}

// A root folder with the font file and a settings file, and a shell started in it.
struct WindowTest : ::testing::Test {
    TempDir dir;
    std::string root = (dir.path() / "").string();
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    Machine& m = *owned;
    test::ScriptedDialogs dialogs;
    // Unlike ShellTest, no shell exists until start() is called.
    std::unique_ptr<Shell> shell;
    QString saved_cwd = QDir::currentPath();

    WindowTest() {
        std::filesystem::copy_file(std::filesystem::path(ORV_BIN_DIR) / "mrvsim.dat",
                                   dir / "mrvsim.dat");
        std::ofstream(dir / "orvo.ini") << "[CPU]\nFrequency=1000\n";
    }
    ~WindowTest() override {
        shell.reset();
        QDir::setCurrent(saved_cwd);
    }
    // A new shell, as at a new start of the simulator.
    void start(std::vector<std::string> arguments = {}) {
        // The old shell is destroyed before the new one is built, so whatever it leaves on disk is
        // there when the new one reads its settings. The middle of
        // DisplayOptionsAndZoomAreKeptForTheNextStart relies on this without an Exit.
        shell.reset();
        shell = std::make_unique<Shell>(m, dialogs);
        // An ASSERT inside this void helper returns only from the helper; the calling test carries
        // on.
        ASSERT_EQ(shell->StartUp(parse_command_line(arguments), root), 0);
    }
    void exit_and_shut_down() {
        // Exit and then Run, as in the simulator's own shutdown.
        window().exit_action()->trigger();
        EXPECT_EQ(shell->Run(), 0);
    }
    Simulator& simulator() { return shell->simulator(); }
    DeviceWindow& window() { return shell->window(); }
    void mouse(QEvent::Type type, QPoint at) {
        // Both local and global positions are given. The button state holds the left button only
        // on a press, because after a release no button is down.
        QMouseEvent event(type, QPointF(at), QPointF(window().mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &event);
    }
};

TEST_F(WindowTest, DisplayOptionsAndZoomAreKeptForTheNextStart) {
    start();
    EXPECT_EQ(window().zoom(), 1.0);
    EXPECT_EQ(window().size(), QSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    window().interlaced_action()->trigger();
    window().black_and_white_action()->trigger();
    // Index 1 is 1.5, following the menu texts checked in
    // ZoomItemsSitInTheOptionsMenuAfterTheExistingOnes.
    window().zoom_actions().at(1)->trigger(); // 1.5
    exit_and_shut_down();

    start();
    EXPECT_TRUE(simulator().presentation().interlaced());
    EXPECT_TRUE(simulator().presentation().black_and_white());
    EXPECT_TRUE(window().interlaced_action()->isChecked());
    EXPECT_TRUE(window().black_and_white_action()->isChecked());
    EXPECT_EQ(window().zoom(), 1.5);
    EXPECT_TRUE(window().zoom_actions().at(1)->isChecked());
    EXPECT_FALSE(window().zoom_actions().at(0)->isChecked());
    // At 1.5, 435 × 585 becomes 652.5 × 877.5, which SizeAt gives as 653 × 878.
    EXPECT_EQ(window().size(), DeviceWindow::SizeAt(1.5));

    // Turned off again, and kept so even when the simulator does not end by Exit.
    window().interlaced_action()->trigger();
    // No Exit before the next start: the settings have to be kept by the change alone.
    window().zoom_actions().at(0)->trigger();
    start();
    EXPECT_FALSE(simulator().presentation().interlaced());
    EXPECT_TRUE(simulator().presentation().black_and_white());
    EXPECT_EQ(window().zoom(), 1.0);

    // orvo.ini keeps its own two keys only.
    const QSettings orvo(QString::fromStdString(root + "orvo.ini"), QSettings::IniFormat);
    // Keys are sorted so order does not matter, and no Display key may appear in orvo.ini.
    QStringList keys = orvo.allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"CPU/Frequency", "ROM/Directory"}));
}

TEST_F(WindowTest, ZoomItemsSitInTheOptionsMenuAfterTheExistingOnes) {
    start();
    QMenu* options = window().file_menu()->actions().at(3)->menu();
    ASSERT_NE(options, nullptr);
    // Exactly three items: the two toggles, then the zoom submenu.
    ASSERT_EQ(options->actions().size(), 3);
    EXPECT_EQ(options->actions().at(0)->text(), QStringLiteral("隔行扫描"));
    EXPECT_EQ(options->actions().at(1)->text(), QStringLiteral("黑白"));
    EXPECT_EQ(options->actions().at(2)->text(), QStringLiteral("缩放"));
    QMenu* zoom = options->actions().at(2)->menu();
    ASSERT_NE(zoom, nullptr);
    QStringList texts;
    for (QAction* action : zoom->actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"1倍", "1.5倍", "2倍", "3倍"}));
    // The submenu holds the very action objects returned by zoom_actions().
    EXPECT_EQ(zoom->actions(), window().zoom_actions());
    EXPECT_TRUE(window().zoom_actions().at(0)->isChecked());
}

TEST_F(WindowTest, TheWindowSizeFollowsTheZoom) {
    start();
    const struct {
        double factor;
        QSize size;
    } cases[] = {{1.0, {435, 585}}, {1.5, {653, 878}}, {2.0, {870, 1170}}, {3.0, {1305, 1755}}};
    for (const auto& c : cases) {
        simulator().ZoomCommand(c.factor);
        EXPECT_EQ(window().zoom(), c.factor);
        EXPECT_EQ(window().size(), c.size) << c.factor;
        EXPECT_EQ(DeviceWindow::SizeAt(c.factor), c.size);
    }
    // 1.25 is not offered, so the zoom and size stay those of 3.0.
    simulator().ZoomCommand(1.25); // not offered: nothing changes
    EXPECT_EQ(window().zoom(), 3.0);
    EXPECT_EQ(window().size(), QSize(1305, 1755));
}

TEST_F(WindowTest, ClicksHitTheirKeyAtEveryZoom) {
    start();
    std::vector<KeyArea> keys;
    // Every main key and every function key area, all in unzoomed picture coordinates.
    for (int row = 0; row < MAIN_ROWS; ++row)
        for (int column = 0; column < MAIN_COLUMNS; ++column)
            keys.push_back(main_key_area(row, column));
    for (int i = 0; i < FUNCTION_KEYS; ++i) keys.push_back(function_key_area(i));
    for (const double factor : ZOOM_FACTORS) {
        simulator().ZoomCommand(factor);
        for (const KeyArea& key : keys) {
            // The centre is taken in picture coordinates, then scaled and truncated. For example,
            // an area at left 16 with width 32 has its centre at x 32, which is 48 at 1.5.
            const QPoint centre(static_cast<int>((key.left + key.width / 2) * factor),
                                static_cast<int>((key.top + key.height / 2) * factor));
            mouse(QEvent::MouseButtonPress, centre);
            EXPECT_TRUE(simulator().keyboard().held(key.key))
                << factor << " key " << int(key.key) << " at " << centre.x() << "," << centre.y();
            mouse(QEvent::MouseButtonRelease, centre);
            // Reading after the release clears the tap, so the key is no longer held when the next
            // one is tried.
            simulator().keyboard().read();
            EXPECT_FALSE(simulator().keyboard().held(key.key));
        }
    }
}

TEST_F(WindowTest, AtOneAndAHalfAClickOnQHoldsQAndItsUnzoomedPlaceDoesNot) {
    start();
    simulator().ZoomCommand(1.5);
    // Q's area is (16..48, 441..467) on the picture: (40, 450) lies in it, and at
    // 1.5 the window shows it at (60, 675).
    mouse(QEvent::MouseButtonPress, {60, 675});
    EXPECT_TRUE(simulator().keyboard().held('Q'));
    const QRect q(13, 438, 35, 29);
    const QImage pressed =
        QImage(QStringLiteral(":/WQXMAINDOWN")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(simulator().presentation().surface().copy(q), pressed.copy(q));
    mouse(QEvent::MouseButtonRelease, {60, 675});
    simulator().keyboard().read();
    // (40, 450) of the window is (26, 300) of the picture: the case, no key.
    EXPECT_FALSE(window().MouseKeyDown(40, 450));
    window().MouseKeyUp();
    const auto state = simulator().keyboard().read();
    EXPECT_TRUE(std::all_of(state.begin(), state.end(), [](uint8_t k) { return k == 0; }));
}

TEST_F(WindowTest, TheWindowShowsTheSurfaceScaled) {
    start();
    // The surface keeps its unzoomed size at every factor; only the window scales it.
    const QImage& surface = simulator().presentation().surface();
    // Whole factors: each picture pixel is a sharp square of the factor's side.
    for (const double factor : {2.0, 3.0}) {
        simulator().ZoomCommand(factor);
        const QImage shown = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), DeviceWindow::SizeAt(factor));
        const int f = static_cast<int>(factor);
        int differing = 0;
        // Every 7th row and 5th column is sampled to keep the test short, and each sampled pixel
        // must equal its whole f × f block.
        for (int y = 0; y < WINDOW_HEIGHT; y += 7)
            for (int x = 0; x < WINDOW_WIDTH; x += 5)
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                        differing += shown.pixel(x * f + i, y * f + j) != surface.pixel(x, y);
        EXPECT_EQ(differing, 0) << factor;
    }
    // 1.5: smoothed, so close to the scaled picture but not a copy of its pixels.
    simulator().ZoomCommand(1.5);
    const QImage shown = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(653, 878));
    const QImage expected =
        surface.scaled(653, 878, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage nearest = surface.scaled(653, 878, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    long total = 0;
    int not_nearest = 0;
    // The 645 × 870 area leaves an 8-pixel margin at the right and bottom of 653 × 878.
    for (int y = 0; y < 870; ++y)
        for (int x = 0; x < 645; ++x) {
            total += std::abs(qGreen(shown.pixel(x, y)) - qGreen(expected.pixel(x, y)));
            not_nearest += shown.pixel(x, y) != nearest.pixel(x, y);
        }
    // The mean green difference from a smooth scaling stays under 8 per pixel.
    EXPECT_LT(total / (870 * 645), 8);
    // More than one pixel in 20 (870 × 645 / 20 = 28057) differs from a nearest-pixel scaling, so
    // the picture is smoothed, not just enlarged.
    EXPECT_GT(not_nearest, 870 * 645 / 20);
}

TEST_F(WindowTest, ScreenshotsGoToThePicturesFolderAndTheWindowSaysWhere) {
    start();
    const QString screen_only = QString::fromStdString(root);
    // The working folder is the root, so a picture written there would be found by the check after
    // these two blocks.
    QDir::setCurrent(screen_only);
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(home);
    ScopedVariable home_variable("HOME", home);
    // HOME is a fresh empty folder and XDG_CONFIG_HOME is removed, so no user-dirs file is found
    // and the fallback is home/pelliard.
    ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    {
        ScopedVariable pictures("XDG_PICTURES_DIR", (dir / "shots").string());
        // The shots folder does not exist yet, so the save has to create shots/pelliard.
        const QString saved = window().SaveScreenPicture();
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(saved.startsWith(QString::fromStdString((dir / "shots" / "pelliard").string()) +
                                     "/pelliard-"))
            << saved.toStdString();
        EXPECT_EQ(QImage(saved).size(), QSize(320, 160));
        EXPECT_FALSE(window().note_label()->isHidden());
        EXPECT_TRUE(window().note_label()->text().contains(saved));
        // The note lies on the window, clear of the screen.
        EXPECT_TRUE(window().rect().contains(window().note_label()->geometry()));
        EXPECT_FALSE(window().note_label()->geometry().intersects(lcd_rect()));
    }
    {
        ScopedVariable pictures("XDG_PICTURES_DIR", std::nullopt);
        const QString saved = window().SaveScreenPicture();
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(saved.startsWith(QString::fromStdString(home) + "/pelliard/pelliard-"))
            << saved.toStdString();
        EXPECT_TRUE(QFileInfo::exists(saved));
        EXPECT_TRUE(window().note_label()->text().contains(saved));
    }
    // Nothing lands in the working folder any more.
    EXPECT_TRUE(QDir(screen_only).entryList({"pelliard-*.png"}).isEmpty());

    // A folder that cannot be made is said on the window too.
    std::ofstream(dir / "blocked") << "a file";
    // A plain file named "blocked" prevents the folder from being made: the save returns an empty
    // string and the note names the path.
    ScopedVariable pictures("XDG_PICTURES_DIR", (dir / "blocked").string());
    EXPECT_TRUE(window().SaveScreenPicture().isEmpty());
    EXPECT_FALSE(window().note_label()->isHidden());
    EXPECT_TRUE(window().note_label()->text().contains(QStringLiteral("blocked")));
}

TEST(QtChinese, QtsOwnTextsAreTranslated) {
    const QString english = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Before installation the source text comes back unchanged.
    ASSERT_EQ(english, QStringLiteral("Cancel"));
    // The count before installing lets the new translator be found as the one added.
    const size_t before = QCoreApplication::instance()->findChildren<QTranslator*>().size();
    if (!install_qt_chinese(*QCoreApplication::instance()))
        GTEST_SKIP() << "Qt's Chinese translation (qtbase_zh_CN) is not installed";
    QTranslator* translator = QCoreApplication::instance()->findChildren<QTranslator*>().last();
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator*>().size(), before + 1);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // The translator is removed and deleted so later tests see English again, which the last check
    // confirms.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

} // namespace
} // namespace orv::frontend
