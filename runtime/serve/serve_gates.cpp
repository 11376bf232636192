// The gate route of `tarvik serve`: gates drawn on the page saved into a gate map of the sort
// program ("mapinfo", replaced whole), which a running sort reads anew at its next block.
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gate_reload.h"
#include "gate_request.h"
#include "live_spectra.h"
#include "mapinfo.h"
#include "serve_options.h"
#include "spectra_feed.h"

namespace tarvik {
namespace {

void refuse(httplib::Response &res, int status, const std::string &why)
{
    res.status = status;
    res.set_content("{\"error\":" + json_string(why) + "}", "application/json");
}

// Refuses with 403 unless --allow-gates was given. When a token exists (it is made only for a
// non-loopback address), the X-Tarvik-Token header must match it exactly. On false, res already
// holds the error, and the caller writes nothing more.
bool authorised(const serve_options &o, const httplib::Request &req, httplib::Response &res)
{
    if (!o.allow_gates) {
        refuse(res, 403, "gate changes are off: start tarvik serve with --allow-gates");
        return false;
    }
    if (!o.token.empty() && req.get_header_value("X-Tarvik-Token") != o.token) {
        refuse(res, 403, "gate changes need the token printed when tarvik serve started");
        return false;
    }
    return true;
}

// The file's modification time in nanoseconds, or 0 when stat fails. It is compared with the first
// number of gates_applied_file.
long long stamp_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// The stamp of the "mapinfo" that the running sort took last, and the event after which it did.
bool applied(const std::string &dir, long long &stamp, long long &after)
{
    std::string text;
    // The file must hold a space; the stamp is parsed from its start and the event from the space
    // on, since atoll skips the leading blank.
    if (!read_text_file(dir + "/" + gates_applied_file, text) || text.find(' ') == std::string::npos)
        return false;
    stamp = std::atoll(text.c_str());
    after = std::atoll(text.c_str() + text.find(' '));
    return true;
}

// The event after which the running sort took the maps of this stamp: waits a little for a
// sort that is sorting; -1 when it has not taken them yet (it is waiting for data) or none runs.
long long applied_after(const std::string &dir, long long stamp)
{
    // Polls at most 25 times, 20 ms apart (about half a second), and only while the directory lock
    // has a holder. If the lock is released, polling stops at once and -1 is returned.
    for (int i = 0; i < 25 && directory_lock_holder(dir) != 0; i++) {
        long long s, after;
        if (applied(dir, s, after) && s == stamp)
            return after;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void applied_json(const serve_options &o, httplib::Response &res)
{
    long long s = 0, after = -1;
    // Taken only when the stamp in the applied file equals the stamp of mapinfo as it is now;
    // from_event is then one past the recorded event, otherwise -1.
    bool took = applied(o.dir, s, after) && s == stamp_of(o.dir + "/mapinfo");
    res.set_content("{\"stamp\":" + std::to_string(stamp_of(o.dir + "/mapinfo")) + ",\"taken\":" +
                        (took ? "true" : "false") + ",\"from_event\":" + std::to_string(took ? after + 1 : -1) + "}",
                    "application/json");
}

std::string with_gates(const std::string &text, const map_record &r, const std::string &lines)
{
    // Keeps the text up to data_begin, plus the newline right after it if there is one. A newline
    // is then added when the kept head does not end in one, so the new data lines start on a line
    // of their own.
    size_t head_end = r.data_begin < text.size() && text[r.data_begin] == '\n' ? r.data_begin + 1 : r.data_begin;
    std::string out = text.substr(0, head_end);
    if (out.empty() || out.back() != '\n')
        out += '\n';
    // The rest resumes at data_end, or at head_end if that lies further on, so no part of the head
    // is written twice.
    return out + lines + text.substr(std::max(r.data_end, head_end));
}

void save_gates(const serve_options &o, const std::string &name, const std::string &body, httplib::Response &res)
{
    serve::gate_request g;
    map_record r;
    std::string error, text, path = o.dir + "/mapinfo";
    if (!serve::parse_gate_request(body, g, error))
        return refuse(res, 400, error);
    if (!read_text_file(path, text))
        return refuse(res, 404, "the sort directory has no mapinfo: the program declares no gate maps");
    if (!find_map_record(text, name, r, error))
        return refuse(res, 404, "the sort program declares no gate map " + name);
    if (!serve::check_gate_request(g, r, error))
        return refuse(res, 400, error);
    // Builds the new text in memory only; nothing is written until the record has been found in it
    // again.
    std::string changed = with_gates(text, r, serve::gate_data_lines(g, r));
    map_record again;
    // The changed text must still yield the same map record before it replaces mapinfo. Otherwise
    // the request gets 500 and the file on disk is left untouched.
    if (!find_map_record(changed, name, again, error) || !replace_text_file(path, changed))
        return refuse(res, 500, "cannot write " + path + (error.empty() ? "" : ": " + error));
    // The stamp comes from the file just written, and applied_after waits briefly for a running
    // sort to report that same stamp.
    long long stamp = stamp_of(path), after = applied_after(o.dir, stamp);
    bool running = directory_lock_holder(o.dir) != 0;
    // Three cases: the sort reported the event after which it took the maps, so the next event is
    // named; a sort holds the lock but has not reported yet; or no sort holds the lock.
    std::string message = "saved in " + name + "; " +
                          (after >= 0 ? "the running sort applies it from event " + std::to_string(after + 1) + " on"
                           : running  ? "the running sort applies it from its next block on"
                                      : "no sort is running: it applies from the next sort on");
    res.set_content("{\"message\":" + json_string(message) + ",\"stamp\":" + std::to_string(stamp) +
                        ",\"from_event\":" + std::to_string(after >= 0 ? after + 1 : -1) + "}",
                    "application/json");
}

} // namespace

void add_gate_routes(httplib::Server &svr, const serve_options &o)
{
    svr.Get("/api/gates/applied", [&o](const httplib::Request &, httplib::Response &res) { applied_json(o, res); });
    // Map names are letters, digits and underscores only. Authorisation is checked before the body
    // is parsed, so a refused request is never read as gates.
    svr.Post(R"(/api/gates/([A-Za-z0-9_]+))", [&o](const httplib::Request &req, httplib::Response &res) {
        if (authorised(o, req, res))
            save_gates(o, req.matches[1], req.body, res);
    });
}

} // namespace tarvik
