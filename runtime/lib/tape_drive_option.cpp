/*
 * Handles the sorter's --drive NAME[=IMAGE] argument. It checks the name's length, and an IMAGE
 * part is put in the environment under the drive's setting name before the drive is returned.
 */
#include "tape_drive_option.h"

#include <cctype>
#include <cstdlib>

namespace tarvik {

namespace {
// A name may therefore have at most 31 characters.
constexpr size_t drive_field = 32;   // the control block's drive name, its zero included
}

std::string tape_image_setting(const std::string &drive)
{
    // For example, drive "nst0" gives TARVIK_TAPE_NST0 and "st0-a" gives TARVIK_TAPE_ST0_A.
    std::string v = "TARVIK_TAPE_";
    for (char c : drive)
        v += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
    return v;
}

bool choose_tape_drive(const std::string &arg, std::string &drive, std::string &error)
{
    // Without "=", eq is npos and the name is the whole argument.
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    if (name.empty() || name.size() >= drive_field) {
        error = "--drive needs a drive name of 1 to 31 characters: " + arg;
        return false;
    }
    if (eq != std::string::npos) {
        std::string image = arg.substr(eq + 1);
        if (image.empty()) {
            error = "--drive " + name + "= names no image file";
            return false;
        }
        // Any earlier setting for the drive is overwritten. drive is changed only when the
        // argument was accepted.
        setenv(tape_image_setting(name).c_str(), image.c_str(), 1);
    }
    drive = name;
    return true;
}

} // namespace tarvik
