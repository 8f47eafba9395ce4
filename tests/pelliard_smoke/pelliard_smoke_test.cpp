// pelliard as its user meets it, on a private X server: the window opens centred with
// the program's picture on the LCD, typed keys and clicked pictured keys reach the
// program (which draws each key's code), a held pictured key is drawn pressed, F8
// starts the program afresh, the start picture returns when the program ends, and
// "退出" in the right-click menu ends the process cleanly and saves the working folder.
// Everything is checked on captures of the real window.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "lib/testing/process.h"
#include "tests/pelliard_smoke/x_session.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr int kDisplayWidth = 1024;
constexpr int kDisplayHeight = 768;
constexpr int kWindowWidth = 435;
constexpr int kWindowHeight = 585;

// Window geometry of the LCD: screen pixel (x, y) is the 2 x 2 block at
// (kScreenLeft + 2x, kScreenTop + 2y); the LCD area around it holds the start picture
// while no program is shown.
constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 80;
constexpr int kScreenRowBytes = kScreenWidth / 8;
constexpr int kScreenLeft = 54;
constexpr int kScreenTop = 43;
const QRect kLcdArea(22, 43, 377, 160);
const QRgb kUnlit = qRgb(0, 192, 0);
const QRgb kLit = qRgb(0, 0, 0);

// A window point on the device picture that is no key: keys are typed with the pointer
// here (without a window manager the keyboard follows the pointer) and the menu is
// opened here.
const QPoint kRestingPoint(217, 380);

// Row r, column c of the pictured keyboard.
QRect pictured_key(int row, int column) { return {16 + 42 * column, 441 + 35 * row, 32, 26}; }

// Device key codes as a program receives them.
constexpr uint8_t kKeyA = 0x61;
constexpr uint8_t kKeyQ = 0x71;
constexpr uint8_t kKeyZ = 0x7A;
constexpr uint8_t kKeyUp = 0x14;
constexpr uint8_t kKeyLeft = 0x17;

// Allowances for one step: pelliard is slow to start under the sanitizers, and the
// window needs a few frames to show a key's effect.
constexpr milliseconds kStartTimeout(60000);
constexpr milliseconds kStepTimeout(30000);
constexpr milliseconds kPollInterval(100);

// 80 rows of 20 bytes, bit 7 = leftmost pixel, 1 = lit: screen memory's layout.
using ScreenBytes = std::array<uint8_t, kScreenRowBytes * kScreenHeight>;

void light(ScreenBytes& screen, int x, int y) {
    screen[y * kScreenRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// What key_echo.orv draws: its box from (16, 8) to (31, 23), the last key's code in
// byte 5 of rows 40-43 and the number of keys received in byte 5 of rows 56-59.
ScreenBytes key_echo_screen(uint8_t key, uint8_t count) {
    ScreenBytes screen{};
    for (int y = 8; y <= 23; ++y)
        for (int x = 16; x <= 31; ++x) light(screen, x, y);
    for (int row = 0; row < 4; ++row) {
        screen[(40 + row) * kScreenRowBytes + 5] = key;
        screen[(56 + row) * kScreenRowBytes + 5] = count;
    }
    return screen;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string colour_name(QRgb colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFFu);
    return text;
}

struct LcdReading {
    std::optional<ScreenBytes> screen; // set when the LCD area shows screen pixels only
    std::string problem;               // otherwise, the first thing that is not
};

// Reads screen memory back from the LCD area of a window capture: every screen pixel
// must be a 2 x 2 block of one of the two LCD colours, and the margins unlit.
LcdReading read_lcd(const QImage& window) {
    LcdReading reading;
    const QRect screen_area(kScreenLeft, kScreenTop, 2 * kScreenWidth, 2 * kScreenHeight);
    for (int y = kLcdArea.top(); y <= kLcdArea.bottom(); ++y)
        for (int x = kLcdArea.left(); x <= kLcdArea.right(); ++x)
            if (!screen_area.contains(x, y) && window.pixel(x, y) != kUnlit) {
                reading.problem = "margin pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                  ") is " + colour_name(window.pixel(x, y));
                return reading;
            }
    ScreenBytes screen{};
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const int left = kScreenLeft + 2 * x, top = kScreenTop + 2 * y;
            const QRgb colour = window.pixel(left, top);
            const bool uniform = window.pixel(left + 1, top) == colour &&
                                 window.pixel(left, top + 1) == colour &&
                                 window.pixel(left + 1, top + 1) == colour;
            if (!uniform || (colour != kLit && colour != kUnlit)) {
                reading.problem = "screen pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                  ") is no block of an LCD colour (top left " +
                                  colour_name(colour) + ")";
                return reading;
            }
            if (colour == kLit) light(screen, x, y);
        }
    reading.screen = screen;
    return reading;
}

std::string describe_difference(const ScreenBytes& shown, const ScreenBytes& expected) {
    std::ostringstream text;
    int differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == expected[i]) continue;
        if (++differing <= 6)
            text << (differing > 1 ? ", " : ": ") << "row " << i / kScreenRowBytes << " byte "
                 << i % kScreenRowBytes << " is " << hex(shown[i]) << " (expected "
                 << hex(expected[i]) << ")";
    }
    return std::to_string(differing) + " screen bytes differ" + text.str();
}

// Pixels of area (window coordinates) that differ from picture, whose pixel at
// picture_at lies under the area's top left.
int count_differences(const QImage& window, const QRect& area, const QImage& picture,
                      QPoint picture_at) {
    int differing = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (window.pixel(area.x() + x, area.y() + y) !=
                picture.pixel(picture_at.x() + x, picture_at.y() + y))
                ++differing;
    return differing;
}

QImage load_skin_picture(const char* name) {
    return QImage(QString::fromUtf8(ORV_SKIN_DIR) + u'/' + QString::fromUtf8(name))
        .convertToFormat(QImage::Format_RGB32);
}

// orvo.ini as section -> key -> value.
std::map<std::string, std::map<std::string, std::string>> read_ini(const fs::path& path) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::istringstream lines(read_text(path));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            sections[section][line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return sections;
}

class PelliardSmoke : public testing::Test {
protected:
    void SetUp() override {
        start_picture_ = load_skin_picture("start.png");
        device_picture_ = load_skin_picture("device.png");
        pressed_picture_ = load_skin_picture("pressed.png");
        ASSERT_EQ(start_picture_.size(), kLcdArea.size());
        ASSERT_FALSE(device_picture_.isNull());
        ASSERT_FALSE(pressed_picture_.isNull());

        // pelliard keeps its font and its settings beside itself: a copy of its own
        // makes orvo.ini this test's.
        for (const char* name : {"pelliard", "mrvsim.dat"})
            fs::copy_file(fs::path(ORV_BIN_DIR) / name, dir_ / name);

        display_.emplace(kDisplayWidth, kDisplayHeight, dir_ / "xvfb.log", kStepTimeout);
        ASSERT_FALSE(display_->name().empty())
            << "Xvfb did not start: " << read_text(dir_ / "xvfb.log");

        // LeakSanitizer's findings in the system libraries under Qt are set aside by the
        // suppressions file; anything in our own code still fails the exit status.
        std::string leak_options = "suppressions=" ORV_LSAN_SUPPRESSIONS;
        if (const char* given = std::getenv("LSAN_OPTIONS"); given && *given)
            leak_options = std::string(given) + ":" + leak_options;
        // Screenshots and GIF recordings go to a folder of the test's.
        environment_ = environment_for_display(
            display_->name(),
            {"LSAN_OPTIONS=" + leak_options, "XDG_PICTURES_DIR=" + (dir_ / "pictures").string()});

        pelliard_.emplace(std::vector<std::string>{(dir_ / "pelliard").string(),
                                                   ORV_SMOKE_PROGRAMS "/key_echo.orv"},
                          environment_, dir_ / "pelliard.log");
        ASSERT_TRUE(pelliard_->started());

        // The device window is the mapped "Pelliard" window of the device's size.
        const Clock::time_point deadline = Clock::now() + kStartTimeout;
        std::optional<WindowInfo> found;
        while (!found && Clock::now() < deadline && !pelliard_->WaitForExit(milliseconds(0))) {
            for (const WindowInfo& window :
                 visible_windows(environment_, WindowField::Name, "^Pelliard$"))
                if (window.geometry.size() == QSize(kWindowWidth, kWindowHeight)) found = window;
            if (!found) std::this_thread::sleep_for(kPollInterval);
        }
        ASSERT_TRUE(found) << "no device window; pelliard: " << pelliard_->Ending() << "\n"
                           << PelliardOutput();
        window_id_ = found->id;
        window_ = found->geometry;
    }

    std::string PelliardOutput() const { return read_text(dir_ / "pelliard.log"); }

    QPoint OnScreen(QPoint window_point) const { return window_.topLeft() + window_point; }

    AssertionResult Xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ToolResult result = run_tool(argv, environment_, milliseconds(20000));
        if (result.finished && result.status == 0) return AssertionSuccess();
        return AssertionFailure() << "xdotool " << arguments.front()
                                  << " failed: " << result.output;
    }

    std::vector<std::string> MoveTo(QPoint window_point) const {
        const QPoint at = OnScreen(window_point);
        return {"mousemove", std::to_string(at.x()), std::to_string(at.y())};
    }

    // A key of the PC keyboard, held for a tenth of a second.
    AssertionResult Type(const std::string& key) {
        std::vector<std::string> arguments = MoveTo(kRestingPoint);
        arguments.insert(arguments.end(), {"keydown", key, "sleep", "0.1", "keyup", key});
        return Xdotool(arguments);
    }

    QImage Capture() {
        last_capture_ = capture_root(environment_, window_, dir_ / "capture.png");
        return last_capture_;
    }

    // Keeps the last capture beside the test's working folder for a look after a failure.
    std::string KeepLastCapture() const {
        if (last_capture_.isNull()) return "no capture was made";
        const fs::path kept = fs::current_path() / "pelliard_smoke_failure.png";
        return last_capture_.save(QString::fromStdString(kept.string()), "PNG")
                   ? "last capture: " + kept.string()
                   : "the last capture could not be kept";
    }

    // Captures until the LCD shows exactly the expected screen, or the time is up.
    AssertionResult WaitForScreen(const ScreenBytes& expected) {
        const Clock::time_point deadline = Clock::now() + kStepTimeout;
        std::string last = "no capture";
        do {
            const QImage window = Capture();
            if (window.isNull()) {
                last = "the capture failed";
            } else {
                const LcdReading reading = read_lcd(window);
                if (reading.screen && *reading.screen == expected) return AssertionSuccess();
                last = reading.screen ? describe_difference(*reading.screen, expected)
                                      : reading.problem;
            }
            std::this_thread::sleep_for(kPollInterval);
        } while (Clock::now() < deadline && !pelliard_->WaitForExit(milliseconds(0)));
        return AssertionFailure() << last << "; " << KeepLastCapture()
                                  << "; pelliard: " << pelliard_->Ending() << "\n"
                                  << PelliardOutput();
    }

    // Captures until the window area shows picture (from picture_at on), or the time is up.
    AssertionResult WaitForPicture(const QRect& area, const QImage& picture, QPoint picture_at) {
        const Clock::time_point deadline = Clock::now() + kStepTimeout;
        int differing = -1;
        do {
            const QImage window = Capture();
            if (!window.isNull()) {
                differing = count_differences(window, area, picture, picture_at);
                if (differing == 0) return AssertionSuccess();
            }
            std::this_thread::sleep_for(kPollInterval);
        } while (Clock::now() < deadline && !pelliard_->WaitForExit(milliseconds(0)));
        return AssertionFailure() << differing << " pixels differ from the picture; "
                                  << KeepLastCapture() << "; pelliard: " << pelliard_->Ending()
                                  << "\n"
                                  << PelliardOutput();
    }

    // Waits until the device window's title is title.
    AssertionResult WaitForTitle(const std::string& title) {
        const Clock::time_point deadline = Clock::now() + kStepTimeout;
        do {
            for (const WindowInfo& window :
                 visible_windows(environment_, WindowField::Name, "^" + title + "$"))
                if (window.id == window_id_) return AssertionSuccess();
            std::this_thread::sleep_for(kPollInterval);
        } while (Clock::now() < deadline && !pelliard_->WaitForExit(milliseconds(0)));
        return AssertionFailure() << "the title never became " << title;
    }

    // A visible window of pelliard's other than the device window: the popup menu.
    std::optional<WindowInfo> WaitForMenu() {
        const Clock::time_point deadline = Clock::now() + kStepTimeout;
        do {
            for (const WindowInfo& window :
                 visible_windows(environment_, WindowField::Class, "^Pelliard$"))
                if (window.id != window_id_) return window;
            std::this_thread::sleep_for(kPollInterval);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    TempDir dir_;
    QImage start_picture_;
    QImage device_picture_;
    QImage pressed_picture_;
    // Destroyed in reverse order: pelliard before its X server, both before dir_.
    std::optional<VirtualDisplay> display_;
    Environment environment_;
    std::optional<ChildProcess> pelliard_;
    std::string window_id_;
    QRect window_;
    QImage last_capture_;
};

TEST_F(PelliardSmoke, ProgramSeesTypedAndClickedKeysRestartsOnF8AndTheMenuExitSavesSettings) {
    // The window opens in the middle of the screen.
    EXPECT_EQ(window_.topLeft(),
              QPoint((kDisplayWidth - kWindowWidth) / 2, (kDisplayHeight - kWindowHeight) / 2));

    // The program's first picture, with no start picture left over the LCD.
    ASSERT_TRUE(WaitForScreen(key_echo_screen(0, 0))) << "at start";

    // Keys of the PC keyboard, each press counted, the same key twice too.
    ASSERT_TRUE(Type("a"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyA, 1))) << "after typing a";
    ASSERT_TRUE(Type("Up"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyUp, 2))) << "after typing Up";
    ASSERT_TRUE(Type("a"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyA, 3))) << "after typing a again";

    // A pictured key held with the mouse: drawn pressed, passed to the program, and
    // drawn as before once released.
    const QRect key_q = pictured_key(0, 0);
    std::vector<std::string> press = MoveTo(key_q.center());
    press.insert(press.end(), {"mousedown", "1"});
    ASSERT_TRUE(Xdotool(press));
    EXPECT_TRUE(WaitForPicture(key_q, pressed_picture_, key_q.topLeft())) << "Q held";
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyQ, 4))) << "after clicking Q";
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    EXPECT_TRUE(WaitForPicture(key_q, device_picture_, key_q.topLeft())) << "Q released";

    // A pictured key of the bottom row, clicked.
    std::vector<std::string> click = MoveTo(pictured_key(3, 7).center());
    click.insert(click.end(), {"click", "1"});
    ASSERT_TRUE(Xdotool(click));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyLeft, 5))) << "after clicking Left";

    // F8 starts the program afresh: its first picture, and its count from zero.
    ASSERT_TRUE(Type("F8"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(0, 0))) << "after F8";
    ASSERT_TRUE(Type("z"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyZ, 1))) << "after typing z following F8";

    // Escape ends the program: the start picture covers the LCD again.
    ASSERT_TRUE(Type("Escape"));
    ASSERT_TRUE(WaitForPicture(kLcdArea, start_picture_, QPoint(0, 0)))
        << "after the program ended";

    // A right click opens the menu at the pointer; its last item, "退出", ends pelliard.
    std::vector<std::string> right_click = MoveTo(kRestingPoint);
    right_click.insert(right_click.end(), {"click", "3"});
    ASSERT_TRUE(Xdotool(right_click));
    const std::optional<WindowInfo> menu = WaitForMenu();
    ASSERT_TRUE(menu) << "no menu after a right click";
    EXPECT_EQ(menu->geometry.topLeft(), OnScreen(kRestingPoint));
    ASSERT_TRUE(Xdotool({"key", "Up"}));
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    ASSERT_TRUE(pelliard_->WaitForExit(kStepTimeout)) << "pelliard did not end after 退出";
    EXPECT_EQ(pelliard_->exit_status(), 0) << pelliard_->Ending() << "\n" << PelliardOutput();

    // The settings: the frequency measured at the first start, and the working folder,
    // which is pelliard's own folder since nothing changed it.
    auto settings = read_ini(dir_ / "orvo.ini");
    EXPECT_GT(std::atol(settings["CPU"]["Frequency"].c_str()), 0) << read_text(dir_ / "orvo.ini");
    EXPECT_EQ(settings["ROM"]["Directory"], fs::canonical(dir_.path()).string())
        << read_text(dir_ / "orvo.ini");
}

// The running commands on the real window: a quick save and load, a pause that holds a
// typed key until the resume, and a GIF recording; none of their keys reaches the
// program, whose count of keys says so.
TEST_F(PelliardSmoke, QuickSaveAndLoadPauseAndAGifRecording) {
    ASSERT_TRUE(WaitForScreen(key_echo_screen(0, 0))) << "at start";
    ASSERT_TRUE(Type("a"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyA, 1))) << "after typing a";

    // F7 keeps the state in slot 1 of the program's folder of states.
    ASSERT_TRUE(Type("F7"));
    const fs::path states = dir_ / "states";
    const Clock::time_point deadline = Clock::now() + kStepTimeout;
    std::optional<fs::path> slot;
    while (!slot && Clock::now() < deadline) {
        if (fs::is_directory(states))
            for (const fs::directory_entry& entry : fs::directory_iterator(states))
                if (fs::is_regular_file(entry.path() / "slot1.state") &&
                    fs::is_regular_file(entry.path() / "slot1.png"))
                    slot = entry.path();
        if (!slot) std::this_thread::sleep_for(kPollInterval);
    }
    ASSERT_TRUE(slot) << "no slot 1 after F7\n" << PelliardOutput();
    EXPECT_EQ(slot->filename().string().rfind("key_echo.orv-", 0), 0u) << *slot;

    ASSERT_TRUE(Type("z"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyZ, 2))) << "after typing z";
    // F9 takes the program back to the save.
    ASSERT_TRUE(Type("F9"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyA, 1))) << "after F9";

    // Paused, a typed key waits: the screen stays until F10 resumes the program.
    ASSERT_TRUE(Type("F10"));
    ASSERT_TRUE(WaitForTitle("Pelliard - 暂停"));
    ASSERT_TRUE(Type("q"));
    std::this_thread::sleep_for(milliseconds(500));
    const QImage paused = Capture();
    ASSERT_FALSE(paused.isNull());
    const LcdReading reading = read_lcd(paused);
    ASSERT_TRUE(reading.screen) << reading.problem;
    EXPECT_TRUE(*reading.screen == key_echo_screen(kKeyA, 1)) << "the program ran while paused";
    ASSERT_TRUE(Type("F10"));
    ASSERT_TRUE(WaitForTitle("Pelliard"));
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyQ, 2))) << "after the resume";

    // Insert starts and stops a GIF recording in the pictures folder.
    ASSERT_TRUE(Type("Insert"));
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(Type("Insert"));
    const fs::path gifs = dir_ / "pictures" / "pelliard";
    std::optional<fs::path> gif;
    const Clock::time_point gif_deadline = Clock::now() + kStepTimeout;
    while (!gif && Clock::now() < gif_deadline) {
        if (fs::is_directory(gifs))
            for (const fs::directory_entry& entry : fs::directory_iterator(gifs))
                if (entry.path().extension() == ".gif") gif = entry.path();
        if (!gif) std::this_thread::sleep_for(kPollInterval);
    }
    ASSERT_TRUE(gif) << "no GIF after Insert twice\n" << PelliardOutput();
    EXPECT_EQ(read_text(*gif).substr(0, 6), "GIF89a");
    // None of the command keys reached the program: still two keys.
    ASSERT_TRUE(WaitForScreen(key_echo_screen(kKeyQ, 2))) << "after the recording";
}

} // namespace
} // namespace orv::test
