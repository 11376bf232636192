/*
 * Parses the arguments of serve into serve_options, then fills in what comes from the environment:
 * the page directory beside the running program and, only for gate changes on a non-loopback
 * address, a random token. Options and the one sort directory may come in any order. The directory
 * is checked only after every argument has been read, and every failure returns 2 through
 * usage_error.
 */
#include "serve_options.h"

#include "setup_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tarvik {
namespace {

// The page's files: beside the tarvik program, in ../share/tarvik/www (the build tree and the
// installed tree alike).
std::string page_directory()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "share/tarvik/www";
    std::string exe(buf, static_cast<size_t>(n));
    std::string bin = exe.substr(0, exe.rfind('/'));
    return bin.substr(0, bin.rfind('/')) + "/share/tarvik/www";
}

std::string random_token()
{
    // Sixteen bytes from /dev/urandom become a 32-character hex token. A failed open or short read
    // returns an empty string, which the caller turns into a usage error.
    unsigned char raw[16] = {};
    int fd = open("/dev/urandom", O_RDONLY);
    bool ok = fd >= 0 && read(fd, raw, sizeof raw) == static_cast<ssize_t>(sizeof raw);
    if (fd >= 0)
        close(fd);
    if (!ok)
        return {};
    std::string out;
    char hex[3];
    for (unsigned char c : raw) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        out += hex;
    }
    return out;
}

int usage_error(const std::string &why)
{
    complain("serve: " + why);
    return 2;
}

} // namespace

bool loopback_address(const std::string &addr)
{
    // Judged by the text alone: "localhost", "::1" or anything starting with "127.".
    return addr == "localhost" || addr == "::1" || addr.rfind("127.", 0) == 0;
}

int parse_serve_options(const args &a, serve_options &o)
{
    for (size_t i = 0; i < a.size(); i++) {
        const std::string &s = a[i];
        // has_value only says that a next argument exists. Value options take it with ++i, so a
        // value that starts with '-' is still taken as the value.
        bool has_value = i + 1 < a.size();
        if (help_option(s))
            return help_status;
        if (s == "--allow-gates") {
            o.allow_gates = true;
        } else if ((s == "--port" || s == "--listen" || s == "--read-bytes") && !has_value) {
            return usage_error(s + " needs a value");
        } else if (s == "--port") {
            char *end;
            long p = std::strtol(a[++i].c_str(), &end, 10);
            if (a[i].empty() || *end || p < 0 || p > 65535)
                return usage_error("bad port " + a[i]);
            o.port = static_cast<int>(p);
        } else if (s == "--read-bytes") {
            char *end;
            long long n = std::strtoll(a[++i].c_str(), &end, 10);
            if (a[i].empty() || *end || n < 1 || n > max_spectrum_bytes)
                return usage_error("bad --read-bytes " + a[i]);
            o.read_bytes = n;
        } else if (s == "--listen") {
            o.listen = a[++i];
        } else if (!s.empty() && s[0] == '-') {
            return usage_error("unknown option " + s);
        } else if (o.dir.empty()) {
            o.dir = s;
        } else {
            return usage_error("one sort directory only");
        }
    }
    struct stat st;
    if (o.dir.empty())
        return usage_error("serve needs a sort directory");
    if (stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usage_error(o.dir + " is not a directory");
    o.www = page_directory();
    // The token is made only when gates are allowed and the address is not loopback; on loopback
    // it stays empty, and authorised asks for none.
    if (o.allow_gates && !loopback_address(o.listen) && (o.token = random_token()).empty())
        return usage_error("cannot make a token for gate changes");
    return 0;
}

} // namespace tarvik
