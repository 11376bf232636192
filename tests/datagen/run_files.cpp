/*
 * Builds test input in the layouts the readers expect. Module readouts and events are assembled as
 * vectors of 16-bit words, and xsys_data_blocks packs Xsys events into fixed-length record blocks.
 * big_endian, eurogam_block and filler_block turn words into on-disc bytes, which write_file
 * concatenates. The builders share no state; a caller composes them from the inside out:
 * fera_module readouts into xsys_event, events into xsys_data_blocks, each block through
 * big_endian, then write_file.
 */
#include "run_files.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace datagen {

words fera_module(int vsn, const words &data, int pattern_type, uint16_t pattern, int nadcs)
{
    int n = nadcs < 0 ? static_cast<int>(data.size()) : nadcs;
    // Only the low four bits of the count fit in bits 8-11, so 17 data words give a count of 1.
    // Example: vsn 5 with 3 words gives 0x8000 | 3 << 8 | 5 = 0x8305.
    words w{static_cast<uint16_t>(0x8000 | (n & 0x0F) << 8 | (vsn & 0xFF))};
    if (pattern_type >= 1 && pattern_type <= 3)
        w.push_back(pattern);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

words xsys_event(const words &readouts, int evid)
{
    // The first word is the byte length including both header words: two readout words give (2 +
    // 2) * 2 = 8. Only the low 8 bits of evid reach the header.
    words w{static_cast<uint16_t>((readouts.size() + 2) * 2), static_cast<uint16_t>(0x8000 | (evid & 0xFF))};
    w.insert(w.end(), readouts.begin(), readouts.end());
    return w;
}

namespace {

words empty_record_block(const xsys_block_layout &layout)
{
    words block(static_cast<size_t>(layout.block_length / 2), 0);
    // Word 0 is the record's block length and word 1 the first event's byte offset, masked to 10
    // bits. Every other word stays zero.
    block[0] = static_cast<uint16_t>(layout.blength < 0 ? layout.block_length : layout.blength);
    block[1] = static_cast<uint16_t>(layout.first_event & 0x3FF);
    return block;
}

} // namespace

std::vector<words> xsys_data_blocks(const std::vector<words> &events, const xsys_block_layout &layout)
{
    std::vector<words> blocks;
    size_t capacity = static_cast<size_t>(layout.block_length / 2);
    // Starting at capacity forces a new block for the first event, so an empty event list gives no
    // blocks.
    size_t at = capacity;
    for (const words &event : events) {
        // An event must fit after the header of an empty block: with the defaults, 512 - 4 = 508
        // words.
        if (event.size() > capacity - static_cast<size_t>(layout.first_event / 2))
            throw std::length_error("event longer than a block");
        // Events are never split. One that overflows opens a new block, and the rest of the old
        // block stays zero.
        if (at + event.size() > capacity) {
            blocks.push_back(empty_record_block(layout));
            at = static_cast<size_t>(layout.first_event / 2);
        }
        std::copy(event.begin(), event.end(), blocks.back().begin() + static_cast<long>(at));
        at += event.size();
    }
    return blocks;
}

words xsys_comment_block(const std::string &text, uint16_t mark, int block_length)
{
    // The record's blength of 200 is below 384, as a comment block needs.
    xsys_block_layout layout{block_length, 8, 200};
    words block = empty_record_block(layout);
    // Words 4 and 5 are the first two words of the first event at byte offset 8. The mark goes in
    // the second.
    block[4] = 0x0000;
    block[5] = mark;
    // The text starts 32 bytes after the first event: byte 40, word 20.
    size_t first_text_word = (8 + 32) / 2;
    // Text past the block's end is dropped. Even-indexed characters are ORed into the low byte and
    // odd ones into the high byte, so 'a','b' gives 0x6261.
    for (size_t i = 0; i < text.size() && first_text_word + i / 2 < block.size(); i++)
        block[first_text_word + i / 2] |= static_cast<uint16_t>(static_cast<unsigned char>(text[i]) << (i % 2 * 8));
    return block;
}

bytes big_endian(const words &block)
{
    bytes b;
    for (uint16_t w : block) {
        b.push_back(static_cast<char>(w >> 8));
        b.push_back(static_cast<char>(w & 0xFF));
    }
    return b;
}

bytes eurogam_block(const words &data, const eurogam_block_layout &layout)
{
    bytes b(static_cast<size_t>(layout.block_length), 0);
    int32_t nbytes = layout.nbytes.value_or(static_cast<int32_t>(data.size() * 2));
    std::memcpy(b.data(), "EBYEDATA", 8);
    // The endian fields and nbytes are copied in the host's byte order at bytes 16, 18 and 20.
    // Bytes 8-15 stay zero.
    std::memcpy(b.data() + 16, &layout.ts_endian, 2);
    std::memcpy(b.data() + 18, &layout.data_endian, 2);
    std::memcpy(b.data() + 20, &nbytes, 4);
    // Data begins after the 24-byte header. Words beyond the block's room are dropped without
    // error.
    size_t room = (b.size() - 24) / 2;
    for (size_t i = 0; i < data.size() && i < room; i++) {
        uint16_t w = layout.swap_data ? static_cast<uint16_t>(data[i] << 8 | data[i] >> 8) : data[i];
        std::memcpy(b.data() + 24 + 2 * i, &w, 2);
    }
    return b;
}

bytes filler_block(int block_length)
{
    bytes b(static_cast<size_t>(block_length), 0);
    std::memcpy(b.data(), "^^^^", 4);
    return b;
}

words afrodite_events(const std::vector<words> &events)
{
    words w;
    for (const words &event : events) {
        w.insert(w.end(), event.begin(), event.end());
        w.push_back(0xFFFF);
    }
    return w;
}

words tags_module(int vsn, const words &data, int pattern_type, uint16_t pattern, int nadcs)
{
    unsigned n = static_cast<unsigned>(nadcs < 0 ? static_cast<int>(data.size()) : nadcs) & 0x0F;
    // Type 0 puts the count in bits 11-14 and types 1 and 2 in bits 8-11. Any other type leaves it
    // out: 5 words of type 0 give 5 << 11 = 0x2800.
    unsigned count = pattern_type == 0 ? n << 11 : pattern_type <= 2 ? n << 8 : 0;
    words w{static_cast<uint16_t>(0x8000 | count | (vsn & 0xFF))};
    if (pattern_type >= 1 && pattern_type <= 3)
        w.push_back(pattern);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

words tags_events(const std::vector<words> &events)
{
    words w;
    for (const words &event : events) {
        // Here the marker comes before each event, not after it as in afrodite_events.
        w.push_back(0xFFFF);
        w.insert(w.end(), event.begin(), event.end());
    }
    return w;
}

void write_file(const std::string &path, const std::vector<bytes> &blocks)
{
    std::ofstream out(path, std::ios::binary);
    for (const bytes &b : blocks)
        out.write(b.data(), static_cast<std::streamsize>(b.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace datagen
