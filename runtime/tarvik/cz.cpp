// `tarvik cz`: compressed Eurogam files. compress hands the blocks of a file of fixed-length
// blocks to the compressed disc output plug-in, eurogam_cz_out, through its entry points, just as
// a sorter's output stream would; decompress writes the event blocks of a compressed file back as
// fixed-length blocks; info counts a compressed file's blocks and bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "block_reader.h"
#include "commands.h"
#include "file_io.h"
#include "host_interface.h"
#include "plugin_loader.h"
#include "tarvikcodec.h"

namespace tarvik {
namespace {

// Options of one cz subcommand: block_length stays 0 unless -b was given, files holds the names in
// the order given (IN then OUT, or FILE for info), and help ends parsing at once.
struct cz_options {
    int block_length = 0;   // -b; 0: decompress writes each block at its own length
    args files;
    bool help = false;
};

// files is the count of names the subcommand needs: 1 for info, 2 for compress and decompress. A
// help option returns true at once with o.help set, even when names are missing.
bool parse_cz(const args &a, size_t files, cz_options &o)
{
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == "-b" && i + 1 < a.size()) {
            char *end = nullptr;
            // Base 10, and *end must be the terminating zero, so a value with trailing characters
            // such as "8192k" is refused. The range keeps a block at least as long as its header
            // and at most cz::max_block_bytes.
            long v = std::strtol(a[++i].c_str(), &end, 10);
            if (*end || v < block_header_bytes || v > long(cz::max_block_bytes)) {
                complain("cz: block length " + a[i] + " is not one of " + std::to_string(block_header_bytes) +
                         " to " + std::to_string(cz::max_block_bytes));
                return false;
            }
            o.block_length = int(v);
        } else if (help_option(a[i])) {
            o.help = true;
            return true;
        } else {
            o.files.push_back(a[i]);
        }
    }
    // Too few or too many names is a usage error, which cz_command turns into status 2.
    if (o.files.size() != files) {
        complain("cz: usage: tarvik cz compress|decompress [-b BYTES] IN OUT, tarvik cz info FILE");
        return false;
    }
    return true;
}

// Reads up to n bytes; the count read, or -1.
long read_up_to(int fd, unsigned char *to, size_t n)
{
    // Loops because one read may return fewer bytes than asked. An interrupted read is retried,
    // and end of file stops early, so a short count means the file ended. For example, a
    // 10000-byte file read in 8192-byte pieces gives 8192, then 1808, then 0.
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, to + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += size_t(r);
    }
    return long(got);
}

// Closes the descriptor when the scope ends, on every return path. A negative fd, as from a failed
// open, is left alone.
struct file_closer {
    int fd;
    ~file_closer()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Writing OUT truncates it first, so OUT must not be IN under another name.
bool same_file(const std::string &in, const std::string &out)
{
    // Compares device and inode, so a hard link or another spelling of the same path is caught.
    // When either stat fails, as it does for an OUT that does not exist yet, the files count as
    // different.
    struct stat a, b;
    if (stat(in.c_str(), &a) != 0 || stat(out.c_str(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return false;
    complain("cz: " + out + " is the input file " + in);
    return true;
}

// In both directions bytes_in counts the uncompressed side and bytes_out the compressed side, so
// the printed ratio is always uncompressed over compressed.
struct cz_counts {
    long blocks = 0, bad = 0, filler = 0;
    long long bytes_in = 0, bytes_out = 0;
};

void print_counts(const cz_counts &c)
{
    // With nothing written on the compressed side the ratio prints as 0.0 rather than dividing by
    // zero. For example, 1000000 bytes in and 250000 out print ratio 4.000.
    std::printf("blocks %ld (bad %ld, filler %ld)\nbytes in %lld\nbytes out %lld\nratio %.3f\n", c.blocks,
                c.bad, c.filler, c.bytes_in, c.bytes_out,
                c.bytes_out ? double(c.bytes_in) / double(c.bytes_out) : 0.0);
}

// On success p holds the plug-in's entry points, which compress_file calls for stream 1.
bool load_cz_plugin(output_plugin_api &p)
{
    std::string error;
    if (!load_output_plugin("eurogam_cz_out", p, error)) {
        complain("cz: " + error);
        return false;
    }
    return true;
}

// Output stream 1 writes to path, with no limit on the file's size.
bool set_output_file(const std::string &path)
{
    // compress_file calls this before the plug-in's init and open. The length check uses >= so a
    // terminating zero still fits, and the memset clears whatever an earlier name left in the rest
    // of the field.
    sort_cntl_struct &c = host_control();
    if (path.size() >= sizeof c.output[0].data_record.file_name) {
        complain("cz: output file name " + path + " is too long");
        return false;
    }
    std::memset(c.output[0].data_record.file_name, 0, sizeof c.output[0].data_record.file_name);
    std::memcpy(c.output[0].data_record.file_name, path.data(), path.size());
    c.output_maxfileoffset = INT64_MAX;
    c.output_trace = 0;
    return true;
}

// One fixed-length block as the plug-in takes it: the header with the data length and the byte
// order of this machine, then the data words. A block in this machine's order is unchanged.
void own_order_block(const unsigned char *raw, const std::vector<uint16_t> &words, std::vector<unsigned char> &out)
{
    // Copies the input header, then overwrites bytes 16 to 19 with two 16-bit ones and bytes 20 to
    // 23 with the data length, all in this machine's order. For example, 4090 words give nbytes
    // 8180.
    out.assign(raw, raw + block_header_bytes);
    uint32_t nbytes = uint32_t(words.size() * 2);
    int16_t one = 1;
    std::memcpy(out.data() + 16, &one, 2);
    std::memcpy(out.data() + 18, &one, 2);
    std::memcpy(out.data() + 20, &nbytes, 4);
    const auto *w = reinterpret_cast<const unsigned char *>(words.data());
    out.insert(out.end(), w, w + nbytes);
}

// Reads IN in pieces of -b bytes (or default_block_length), decodes each as a Eurogam block, and
// hands the rebuilt block to the plug-in. IN is opened and checked against OUT before the plug-in
// opens OUT.
int compress_file(const cz_options &o)
{
    const std::string &in = o.files[0], &out = o.files[1];
    file_closer f{open(in.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        complain("cz: cannot read " + in + ": " + std::strerror(errno));
        return 1;
    }
    if (same_file(in, out))
        return 1;
    output_plugin_api p;
    if (!load_cz_plugin(p) || !set_output_file(out))
        return 1;
    // The plug-in is taken to have succeeded only when init returns 1 and open returns 0.
    if (p.init(1) != 1 || p.open(1) != 0) {
        complain("cz: cannot write " + out);
        return 1;
    }
    std::vector<unsigned char> raw(size_t(o.block_length ? o.block_length : default_block_length)), block;
    std::vector<uint16_t> words;
    cz_counts c;
    int status = 0;
    for (;;) {
        long n = read_up_to(f.fd, raw.data(), raw.size());
        if (n < 0) {
            complain("cz: cannot read " + in + ": " + std::strerror(errno));
            status = 1;
            break;
        }
        if (n == 0)
            break;
        c.bytes_in += n;
        // Checked on every block read, so a compressed input is refused as soon as a block looks
        // like one, with nothing more written.
        if (cz::is_ebyecomp(raw.data(), size_t(n))) {
            complain("cz: " + in + " is compressed already");
            status = 1;
            break;
        }
        block_result r = decode_eurogam_block(raw.data(), size_t(n), raw.size(), words);
        // Filler blocks are only counted; they are not written to OUT.
        if (r.status == block_status::filler) {
            c.filler++;
            continue;
        }
        // The block number counts every block read so far, good, bad or filler, from 1. For
        // example, after 3 good blocks and 1 filler a failing block is block 5. A corrupt block is
        // skipped and the reading goes on; any other failure ends the reading. Either way the
        // status becomes 1.
        if (r.status != block_status::ok) {
            complain("cz: " + in + " block " + std::to_string(c.blocks + c.bad + c.filler + 1) + ": " + r.message +
                     (r.status == block_status::corrupt ? "; block left out" : "; rest of the file left out"));
            c.bad++;
            status = 1;
            if (r.status == block_status::corrupt)
                continue;
            break;
        }
        own_order_block(raw.data(), words, block);
        // A negative return is a write failure; otherwise the count the plug-in reports is added
        // to bytes_out.
        int written = p.write(1, block.data(), int(words.size() * 2));
        if (written < 0) {
            complain("cz: cannot write " + out + " (block " + std::to_string(c.blocks + 1) + ")");
            status = 1;
            break;
        }
        c.blocks++;
        c.bytes_out += written;
        // A short read means the end of the file, so the last partial block ends the loop without
        // one more read.
        if (size_t(n) < raw.size())
            break;
    }
    // Reached on every path after a successful open, so stream 1 is closed even after a read or
    // write error.
    p.close(1);
    print_counts(c);
    return status;
}

// Calls back with every compressed block of a file, decoded; false when the walk ends on a block
// it cannot pass.
template <class Each> bool each_compressed_block(const std::string &path, cz_counts &c, Each each)
{
    // Walks the file by offset with pread: each block is a header followed by nbytes of payload,
    // and the next header starts right after it. A bad header ends the walk, since the next
    // block's place is then unknown. A payload that fails to decompress is counted bad and
    // skipped, because its length is known. The result is true only when no block was bad and the
    // callback never returned false.
    file_closer f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0) {
        complain("cz: cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    cz::decompressor_ptr d = cz::new_decompressor();
    if (!d) {
        complain("cz: no memory for the decompressor");
        return false;
    }
    std::vector<unsigned char> payload(cz::max_payload_bytes), plain(cz::max_block_bytes);
    uint64_t offset = 0, size = uint64_t(st.st_size);
    while (offset < size) {
        unsigned char h[cz::header_bytes];
        uint32_t nbytes = 0;
        cz::header_status hs = cz::header_status::short_header;
        // A tail shorter than a header stays short_header. check_header is given the bytes left
        // after the header, so it can refuse a length that runs past the end.
        if (size - offset >= cz::header_bytes && pread(f.fd, h, sizeof h, off_t(offset)) == ssize_t(sizeof h))
            hs = cz::check_header(h, size - offset - cz::header_bytes, nbytes);
        if (hs != cz::header_status::ok) {
            complain("cz: " + path + " block " + std::to_string(c.blocks + 1) + ": " + cz::header_status_text(hs) +
                     (c.blocks == 0 ? " (not a compressed file?)" : "; rest of the file left out"));
            c.bad++;
            return false;
        }
        if (pread(f.fd, payload.data(), nbytes, off_t(offset + cz::header_bytes)) != ssize_t(nbytes)) {
            complain("cz: cannot read " + path + ": " + std::strerror(errno));
            return false;
        }
        offset += cz::header_bytes + nbytes;
        c.blocks++;
        c.bytes_out += cz::header_bytes + nbytes;
        // One decompressor, made before the loop, serves every block of the file.
        cz::decode_result r = cz::decompress_block(*d, payload.data(), nbytes, plain.data(), plain.size());
        if (r.status != cz::decode_status::ok) {
            complain("cz: " + path + " block " + std::to_string(c.blocks) + ": " +
                     cz::decode_status_text(r.status) + "; block left out");
            c.bad++;
            continue;
        }
        c.bytes_in += long(r.out_bytes);
        // A callback that returns false ends the walk at once, with the blocks after it left
        // unread.
        if (!each(plain.data(), r.out_bytes))
            return false;
    }
    return c.bad == 0;
}

// The same_file check comes before the O_TRUNC open, which would otherwise empty IN. OUT is
// created and truncated even when IN then turns out to be unreadable.
int decompress_file(const cz_options &o)
{
    const std::string &in = o.files[0], &out = o.files[1];
    if (same_file(in, out))
        return 1;
    file_closer f{open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (f.fd < 0) {
        complain("cz: cannot write " + out + ": " + std::strerror(errno));
        return 1;
    }
    // Size 0 when -b is absent; the callback then resizes the buffer to each block's own length.
    std::vector<unsigned char> block(size_t(o.block_length));
    cz_counts c;
    bool ok = each_compressed_block(in, c, [&](const unsigned char *plain, size_t n) {
        if (o.block_length == 0) {
            block.resize(n);
        } else if (n > block.size()) {
            complain("cz: block " + std::to_string(c.blocks) + " of " + in + " holds " + std::to_string(n) +
                     " bytes, more than blocks of " + std::to_string(block.size()) + " (-b)");
            return false;
        }
        std::memcpy(block.data(), plain, n);
        // Pads up to the -b length with zeros. For example, with -b 8192 a 6000-byte block gets
        // 2192 zero bytes; without -b the size equals n and nothing is padded.
        std::memset(block.data() + n, 0, block.size() - n);
        if (!write_all(f.fd, block.data(), block.size())) {
            complain("cz: cannot write " + out + ": " + std::strerror(errno));
            return false;
        }
        return true;
    });
    print_counts(c);
    return ok ? 0 : 1;
}

// The callback accepts every block, so only the counts and any errors come out.
int info_file(const cz_options &o)
{
    cz_counts c;
    bool ok = each_compressed_block(o.files[0], c, [](const unsigned char *, size_t) { return true; });
    print_counts(c);
    return ok ? 0 : 1;
}

} // namespace

// The first argument picks the subcommand and the rest go to parse_cz. help_status asks dispatch
// to print this command's usage. Usage errors give 2, and failures inside a subcommand give 1.
int cz_command(const args &a)
{
    cz_options o;
    std::string what = a.empty() ? "" : a[0];
    args rest(a.begin() + (a.empty() ? 0 : 1), a.end());
    if (help_option(what))
        return help_status;
    if (what == "compress" || what == "decompress" || what == "info") {
        if (!parse_cz(rest, what == "info" ? 1 : 2, o))
            return 2;
        if (o.help)
            return help_status;
        return what == "compress" ? compress_file(o) : what == "decompress" ? decompress_file(o) : info_file(o);
    }
    complain("cz: usage: tarvik cz compress|decompress [-b BYTES] IN OUT, tarvik cz info FILE");
    return 2;
}

} // namespace tarvik
