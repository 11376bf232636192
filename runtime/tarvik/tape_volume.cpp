// `tarvik tape list`: walks a labelled volume on the device layer, not through the library, so
// that every label, tape mark and block is seen and checked: VOL1, then per file HDR1, HDR2
// (HDR3, HDR4), a mark, the data, a mark, EOF1, EOF2 (EOF3, EOF4), a mark; two marks end it.
#include "tape_volume.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ansi_labels.h"
#include "tape_device.h"

namespace tarvik {
namespace {

constexpr const char *image_drive = "tarvik_image";

struct walker {
    tape_device d;
    std::vector<char> block = std::vector<char>(atl_max_block);
    int n = 0; // length of the last read, 0 a mark, or a tape_error
    tape_volume *v = nullptr;

    int read()
    {
        n = tape_read(&d, block.data(), static_cast<int>(block.size()));
        return n;
    }
    bool label(const char *header) const
    {
        return n == ansi_label_length && std::memcmp(block.data(), header, 4) == 0;
    }
    void fault(const std::string &reason)
    {
        if (v->files.empty())
            v->faults.push_back("volume: " + reason);
        else
            v->faults.push_back("file " + std::to_string(v->files.size()) + " (" + v->files.back().name + "): " +
                                reason);
    }
    // What was read where a label belongs.
    std::string found() const
    {
        if (n == 0)
            return "a tape mark";
        if (n < 0)
            return d.message;
        return "a block of " + std::to_string(n) + " bytes";
    }
};

std::string trimmed(const char *text, size_t size)
{
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string created_of(const ansi_hdr1 &h)
{
    std::string c(h.created + 1, 5);
    for (char ch : c)
        if (ch < '0' || ch > '9')
            return trimmed(h.created, sizeof h.created);
    int yy = std::atoi(c.substr(0, 2).c_str());
    return std::to_string(yy < 70 ? 2000 + yy : 1900 + yy) + "-" + c.substr(2);
}

// HDR1, HDR2, perhaps HDR3 and HDR4, and the mark after them. False at a fault.
bool read_headers(walker &w, tape_file_entry &f)
{
    file_data fd{};
    ansi_hdr1 h1;
    std::memcpy(&h1, w.block.data(), sizeof h1);
    read_hdr1(w.block.data(), w.n, "HDR1", &fd);
    f.name = trimmed(fd.filename, 17);
    f.created = created_of(h1);
    w.v->files.push_back(f);
    tape_file_entry &e = w.v->files.back();
    w.read();
    if (read_hdr2(w.block.data(), w.n, "HDR2", &fd) < 0) {
        w.fault(w.label("HDR2") ? "HDR2 has fields that make no sense" : "no HDR2 label but " + w.found());
        return false;
    }
    e.format = fd.format;
    e.block_length = fd.blen;
    e.record_length = fd.rlen;
    e.blocked = fd.blocking == TRUE;
    if (w.read() > 0) {
        if (!w.label("HDR3") || (w.read(), !w.label("HDR4"))) {
            w.fault("after HDR2 neither a tape mark nor HDR3 and HDR4 but " + w.found());
            return false;
        }
        read_hdr4(w.block.data(), w.n, &fd);
        e.long_name = true;
        e.name = trimmed(fd.filename, sizeof fd.filename);
        w.read();
    }
    if (w.n != 0) {
        w.fault("no tape mark after the header labels but " + w.found());
        return false;
    }
    return true;
}

// The records of one format D block; false at a length prefix that makes no sense.
bool count_variable(const walker &w, tape_file_entry &f)
{
    int at = 0;
    while (w.n - at >= 4 && std::memcmp(w.block.data() + at, "^^^^", 4) != 0) {
        int value = 0;
        for (int i = 0; i < 4; i++) {
            char c = w.block[static_cast<size_t>(at + i)];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value < 4 || at + value > w.n || value - 4 > f.record_length)
            return false;
        f.records += value > 4;
        at += value;
    }
    return true;
}

// The data blocks up to the mark after them. False at a fault.
bool read_data(walker &w)
{
    tape_file_entry &f = w.v->files.back();
    while (w.read() > 0) {
        if (w.label("EOF1")) {
            w.fault("EOF1 among the data blocks: no tape mark after the data");
            return false;
        }
        f.blocks++;
        std::string where = "block " + std::to_string(f.blocks);
        if (f.format == 'D' && w.n != f.block_length)
            w.fault(where + " has " + std::to_string(w.n) + " bytes, not the block length");
        else if (f.format == 'F' && w.n > f.block_length)
            w.fault(where + " is longer than the block length");
        else if (f.format == 'D' && !count_variable(w, f))
            w.fault(where + " has a record length prefix that makes no sense");
        else
            f.records += f.format == 'F' && f.blocked ? w.n / f.record_length : f.format == 'F';
    }
    if (w.n < 0) {
        w.fault(w.n == tape_err_end_of_data ? "the image ends inside the file's data" : w.found());
        return false;
    }
    return true;
}

void check_trailer_label(walker &w, const char *header, const std::string &expected, size_t length)
{
    w.read();
    if (!w.label(header))
        w.fault(std::string("no ") + header + " label but " + w.found());
    else if (!expected.empty() && std::memcmp(w.block.data() + 4, expected.data() + 4, length) != 0)
        w.fault(std::string(header) + " does not repeat its header label");
}

// EOF1, EOF2 (EOF3, EOF4) and the mark after them. False at a fault that ends the walk.
bool read_trailer(walker &w, const std::string &hdr2, const std::string &hdr4)
{
    tape_file_entry &f = w.v->files.back();
    w.read();
    if (!w.label("EOF1")) {
        w.fault("no EOF1 label but " + w.found());
        return false;
    }
    ansi_hdr1 eof1;
    std::memcpy(&eof1, w.block.data(), sizeof eof1);
    if (read_block_count(&eof1, &f.eof1_blocks) < 0)
        w.fault("the EOF1 block count is not six digits");
    else if (f.eof1_blocks != f.blocks % 1000000)
        w.fault("EOF1 counts " + std::to_string(f.eof1_blocks) + " blocks, " + std::to_string(f.blocks) + " were read");
    check_trailer_label(w, "EOF2", hdr2, 11);
    if (f.long_name) {
        check_trailer_label(w, "EOF3", "", 0);
        check_trailer_label(w, "EOF4", hdr4, 63);
    }
    if (w.read() != 0) {
        w.fault("no tape mark after the trailer labels but " + w.found());
        return false;
    }
    return true;
}

// An unlabelled tape: files of records between tape marks, from the block already read on.
void walk_unlabelled(walker &w)
{
    tape_volume &v = *w.v;
    v.unlabelled = true;
    while (w.n > 0) {
        tape_file_entry f;
        f.name = "file" + std::to_string(v.files.size() + 1);
        f.smallest = w.n;
        for (; w.n > 0; w.read()) {
            f.records++;
            f.blocks++;
            f.bytes += w.n;
            f.smallest = std::min<long>(f.smallest, w.n);
            f.largest = std::max<long>(f.largest, w.n);
        }
        v.files.push_back(f);
        if (w.n < 0 && w.n != tape_err_end_of_data)
            w.fault(w.found());
        if (w.n == 0)
            w.read(); // past one mark: the next file, or the second mark that ends the tape
    }
    if (w.n < 0 && w.n != tape_err_end_of_data)
        w.fault(w.found());
}

bool labelled_start(const walker &w)
{
    char name[8];
    return w.n == ansi_label_length && (read_vol1(w.block.data(), w.n, name) == 0 || w.label("HDR1"));
}

void walk(walker &w)
{
    tape_volume &v = *w.v;
    char name[8];
    if (w.read() > 0 && !labelled_start(w))
        return walk_unlabelled(w);
    if (w.n < 0 || read_vol1(w.block.data(), w.n, name) < 0) {
        w.fault("no VOL1 label but " + w.found());
        return;
    }
    ansi_vol1 vol1;
    std::memcpy(&vol1, w.block.data(), sizeof vol1);
    v.volume = trimmed(name, 6);
    v.owner = trimmed(vol1.owner, sizeof vol1.owner);
    for (;;) {
        w.read();
        if (w.n == 0)
            return; // the second of the marks that end the volume, or an empty volume
        if (!w.label("HDR1")) {
            w.fault(w.n == tape_err_end_of_data ? "the volume does not end with two tape marks"
                                                : "no HDR1 label but " + w.found());
            return;
        }
        tape_file_entry f;
        if (!read_headers(w, f))
            return;
        if (!read_data(w))
            return;
        // The trailer repeats the header's format and lengths.
        ansi_hdr2 h2;
        build_hdr2(&h2, "HDR2", v.files.back().format, v.files.back().block_length, v.files.back().record_length);
        ansi_hdr4 h4;
        std::memset(&h4, ' ', sizeof h4);
        std::string rest = v.files.back().name.size() > 17 ? v.files.back().name.substr(17) : "";
        std::memcpy(h4.name2, rest.data(), std::min(rest.size(), sizeof h4.name2));
        if (!read_trailer(w, std::string(reinterpret_cast<char *>(&h2), sizeof h2),
                          std::string(reinterpret_cast<char *>(&h4), sizeof h4)))
            return;
    }
}

} // namespace

std::string tape_drive_for(const std::string &image_or_drive)
{
    struct stat st;
    const std::string &s = image_or_drive;
    bool image = s.find('/') != std::string::npos || stat(s.c_str(), &st) == 0 ||
                 (s.size() > 4 && s.compare(s.size() - 4, 4, ".tap") == 0);
    if (!image)
        return s;
    char variable[128];
    tape_image_variable(image_drive, variable, sizeof variable);
    setenv(variable, image_or_drive.c_str(), 1);
    return image_drive;
}

bool read_tape_volume(const std::string &drive, tape_volume &v, std::string &error)
{
    walker w;
    w.v = &v;
    if (tape_device_open(&w.d, drive.c_str(), 0) < 0) {
        error = w.d.message;
        return false;
    }
    walk(w);
    tape_device_close(&w.d);
    return true;
}

} // namespace tarvik
