// The runtime's disc reader over compressed blocks: each decodes to the words of its event block,
// plain and compressed blocks may follow each other, a damaged payload is skipped, and a header
// that cannot be trusted or a cut payload ends the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block_reader.h"
#include "tarvikcodec.h"
#include "event_data.h"

using namespace tarvik;
using bytes = std::vector<uint8_t>;

namespace {

struct blocks {
    cz::compressor_ptr coder = cz::new_compressor();
    testdata::event_source events{5};
    // The constructor only records a failed compressor with EXPECT_TRUE, so the test keeps running
    // after that failure.
    blocks() { EXPECT_TRUE(coder); }

    bytes plain() { return testdata::make_event_block(events, default_block_length); }

    // The first n bytes of a block, compressed as the output plug-in writes them.
    bytes compressed(const bytes &block, size_t n)
    {
        // The buffer holds the header plus the worst-case payload for n input bytes, and the
        // payload is written just past the room left for the header.
        bytes out(cz::header_bytes + cz::compress_bound(n));
        long p = cz::compress_block(*coder, block.data(), n, out.data() + cz::header_bytes,
                                    out.size() - cz::header_bytes);
        // compress_block returns the payload length, so anything below one byte is a failure.
        EXPECT_GT(p, 0);
        // The header carries the payload length, and the buffer is then trimmed to header plus
        // payload so that blocks concatenated into a file follow each other with no gap.
        cz::pack_header(out.data(), uint32_t(p));
        out.resize(cz::header_bytes + size_t(p));
        return out;
    }
    // The header and the data it counts.
    bytes compressed(const bytes &block)
    {
        uint32_t nbytes;
        // Bytes 20 to 23 of the event block hold its data length in host order, so only the block
        // header and that much data are compressed, not the rest of the fixed-length block.
        std::memcpy(&nbytes, block.data() + 20, 4);
        return compressed(block, block_header_bytes + nbytes);
    }
};

std::vector<uint16_t> words_of(const bytes &block)
{
    std::vector<uint16_t> w;
    // The plain block is decoded over its own full size, which gives the words the reader must
    // return for it.
    EXPECT_EQ(decode_eurogam_block(block.data(), block.size(), block.size(), w).status, block_status::ok);
    return w;
}

struct file_of {
    std::string path;
    explicit file_of(const std::vector<bytes> &parts)
    {
        // mkstemp fills in the X's and opens the file, and the parts are then written back to back
        // so that the file is the blocks concatenated.
        char name[] = "/tmp/tarvik-czr-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        for (const bytes &p : parts)
            EXPECT_EQ(write(fd, p.data(), p.size()), ssize_t(p.size()));
        close(fd);
    }
    ~file_of() { unlink(path.c_str()); }
};

struct expected {
    block_status status;
    const bytes *block;   // whose words an ok block holds
};

void read_back(const std::vector<bytes> &parts, const std::vector<expected> &want, const char *what)
{
    // Every failure inside this call is labelled with the case name.
    SCOPED_TRACE(what);
    file_of f(parts);
    std::string error;
    // Plain blocks in the file must have this length.
    auto src = open_disc_source(f.path, default_block_length, error);
    ASSERT_TRUE(src) << error;
    std::vector<uint16_t> words;
    for (size_t i = 0; i < want.size(); i++) {
        block_result r = src->next(words);
        // ASSERT returns on the first wrong status, because every later block would be compared
        // out of step.
        ASSERT_EQ(r.status, want[i].status) << "block " << i + 1 << ": " << r.message;
        // Block numbers count every block read from 1, filler and corrupt ones included, and no
        // number is checked at the end.
        if (r.status != block_status::end) {
            EXPECT_EQ(src->block_number(), long(i + 1));
        }
        // A null block means that only the status is checked.
        if (want[i].block) {
            EXPECT_EQ(words, words_of(*want[i].block)) << "block " << i + 1;
        }
    }
}

} // namespace

TEST(cz_reader, compressed_and_plain_blocks_read_alike)
{
    blocks b;
    bytes one = b.plain(), two = b.plain(), three = b.plain();
    // The plain copy of one sits between compressed blocks and must give the same words as its
    // compressed form.
    read_back({b.compressed(one), b.compressed(two), one, b.compressed(three)},
              {{block_status::ok, &one}, {block_status::ok, &two}, {block_status::ok, &one},
               {block_status::ok, &three}, {block_status::end, nullptr}},
              "compressed, plain between them");
    // Compressed blocks are decoded two at a time: a third one alone, then what follows it.
    bytes filler(default_block_length, '^');
    // The filler block, default length and all '^', reads as filler and splits the compressed
    // blocks into a run of three and a run of two.
    read_back({b.compressed(one), b.compressed(two), b.compressed(three), filler, b.compressed(one),
               b.compressed(two), one},
              {{block_status::ok, &one}, {block_status::ok, &two}, {block_status::ok, &three},
               {block_status::filler, nullptr}, {block_status::ok, &one}, {block_status::ok, &two},
               {block_status::ok, &one}, {block_status::end, nullptr}},
              "odd and even runs of compressed blocks");
}

TEST(cz_reader, damage_skips_the_block_or_ends_the_file)
{
    blocks b;
    bytes one = b.plain(), two = b.plain(), three = b.plain();
    bytes damaged = b.compressed(two);
    // One byte is flipped in the middle of the block, so the header stays whole and the reader
    // skips just that block as corrupt.
    damaged[damaged.size() / 2] ^= 0x40;
    bytes bad_length = b.compressed(three);
    bad_length[20] = 3;   // not a multiple of 4
    bytes cut = b.compressed(three);
    // Dropping the last 8 bytes leaves less payload than the header counts, so the file ends
    // inside it.
    cut.resize(cut.size() - 8);
    bytes short_inside = b.compressed(one, 100);   // whole, but its block is shorter than it says
    read_back({b.compressed(one), damaged, b.compressed(three)},
              {{block_status::ok, &one}, {block_status::corrupt, nullptr}, {block_status::ok, &three},
               {block_status::end, nullptr}},
              "damaged payload");
    // Once the length can't be trusted there is no next header to find, so the third block is
    // never reached.
    read_back({b.compressed(one), bad_length, b.compressed(three)},
              {{block_status::ok, &one}, {block_status::truncated, nullptr}, {block_status::end, nullptr}},
              "header length");
    read_back({b.compressed(one), cut}, {{block_status::ok, &one}, {block_status::truncated, nullptr}, {block_status::end, nullptr}},
              "payload cut");
    // A damaged first block of a pair does not stop the second one from decoding.
    read_back({damaged, b.compressed(one), b.compressed(three)},
              {{block_status::corrupt, nullptr}, {block_status::ok, &one}, {block_status::ok, &three},
               {block_status::end, nullptr}},
              "damaged payload first of two");
    // Ten bytes are too few for a header, and after a complete pair they are reported as
    // truncated.
    read_back({b.compressed(one), b.compressed(two), bytes(10, 0x45)},
              {{block_status::ok, &one}, {block_status::ok, &two}, {block_status::truncated, nullptr},
               {block_status::end, nullptr}},
              "a piece of a header after a pair");
    // The 100-byte block decodes, but its event header claims more data than it holds, so only
    // that block is lost.
    read_back({short_inside, b.compressed(two)},
              {{block_status::corrupt, nullptr}, {block_status::ok, &two}, {block_status::end, nullptr}},
              "event block shorter than its header says");
}
