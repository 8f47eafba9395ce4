// Pieces the front-end tests share: dialogs that answer from a script, programs
// written as bytes, and screen pixels read off the window's surface.
#pragma once

#include <QImage>
#include <QStringList>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/pelliard/lcd_image.h"
#include "apps/pelliard/shell_dialogs.h"
#include "lib/testing/process.h"

namespace orv::frontend::test {

// Dialogs that answer from queues and remember what they were asked.
class ScriptedDialogs : public ShellDialogs {
public:
    std::deque<QString> program_answers; // Open dialog answers; empty = Cancel
    QStringList proposed;                // what each Open dialog proposed
    QStringList machine_file_folders;    // folder of each machine file dialog
    QString machine_file_answer;
    QStringList messages;
    std::function<void()> while_choosing; // runs as the Open dialog's event loop would

    QString ChooseProgram(QWidget*, const QString& start) override {
        proposed << start;
        if (while_choosing) while_choosing();
        if (program_answers.empty()) return {};
        QString answer = program_answers.front();
        program_answers.pop_front();
        return answer;
    }
    QString ChooseMachineFile(QWidget*, const QString& folder) override {
        machine_file_folders << folder;
        return machine_file_answer;
    }
    void ShowMessage(QWidget*, const QString& text) override { messages << text; }
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Writes a program file (header and code) and returns its path.
inline std::filesystem::path write_program(const orv::test::TempDir& dir, const std::string& name,
                                           const std::vector<uint8_t>& code) {
    const std::filesystem::path path = dir / name;
    orv::test::write_file(path, orv::test::program_bytes(code));
    return path;
}

// Whether the window picture shows the LCD drawn in the normal colours with screen
// pixel (x, y) lit: the lower-right pixel of its 2 x 2 block (which interlacing leaves
// alone) is lit and the left margin shows the background.
inline bool lit_on(const QImage& window, int x, int y) {
    return window.pixel(LCD_LEFT, LCD_TOP + 1) == (0xFF000000u | NORMAL_COLOURS.background) &&
           window.pixel(LCD_LEFT + LCD_MARGIN_LEFT + 2 * x + 1, LCD_TOP + 2 * y + 1) ==
               (0xFF000000u | NORMAL_COLOURS.lit);
}

} // namespace orv::frontend::test
