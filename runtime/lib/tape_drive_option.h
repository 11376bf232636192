// The sorter's --drive NAME[=IMAGE]: NAME becomes the drive of the input stream's tape files; with
// IMAGE the tape library reads that image file in the drive's place, through the setting
// TARVIK_TAPE_<NAME> it looks up when it opens the drive.
#pragma once

#include <string>

namespace tarvik {

// The drive of the tape files when no --drive names one: the first non-rewinding drive.
constexpr const char *default_tape_drive = "st0";

// Sets drive (and the image setting) from the option's argument; false with a reason in error.
bool choose_tape_drive(const std::string &arg, std::string &drive, std::string &error);

// The name of the setting that maps a drive to an image: TARVIK_TAPE_ and the drive name upper
// case, other characters than letters and digits as "_".
std::string tape_image_setting(const std::string &drive);

} // namespace tarvik
