// `tarvik serve DIR`: the spectra of a sort directory in a web page and as JSON, pushed as the
// sort counts them.
#include <httplib.h>
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "commands.h"
#include "event_hub.h"
#include "serve_options.h"
#include "spectra_feed.h"

namespace tarvik {
namespace {

using serve::cell_query;

long query_number(const httplib::Request &req, const char *key, long otherwise)
{
    if (!req.has_param(key))
        return otherwise;
    std::string v = req.get_param_value(key);
    char *end;
    long n = std::strtol(v.c_str(), &end, 10);
    return v.empty() || *end ? otherwise : n;
}

cell_query query_of(const httplib::Request &req)
{
    cell_query q;
    q.x0 = query_number(req, "from", 0);
    q.x1 = query_number(req, "to", -1);
    q.y0 = query_number(req, "yfrom", 0);
    q.y1 = query_number(req, "yto", -1);
    q.nonzero = req.has_param("nonzero") && req.get_param_value("nonzero") != "0";
    std::string axis = req.has_param("project") ? req.get_param_value("project") : "";
    q.project = axis == "x" ? 1 : axis == "y" ? 2 : 0;
    return q;
}

void reply_error(httplib::Response &res, int status, const std::string &why)
{
    res.status = status;
    res.set_content("{\"error\":" + json_string(why) + "}", "application/json");
}

// The views of a list (the stream's `view` parameters, or the lines of a body); false with the
// reason when one is not a view or there are too many.
bool views_of(serve::spectra_feed &feed, const std::vector<std::string> &texts,
              std::vector<serve::view_request> &out, std::string &why)
{
    out.clear();
    long bins = 0;
    for (const std::string &t : texts) {
        if (t.empty())
            continue;
        serve::view_request r;
        if (!serve::parse_view(t, r, why))
            return false;
        out.push_back(r);
        bins += feed.view_bins(r);
    }
    if (out.size() > serve::max_stream_views || bins > serve::max_stream_bins) {
        why = "at most " + std::to_string(serve::max_stream_views) + " views and " +
              std::to_string(serve::max_stream_bins) + " bins a stream";
        return false;
    }
    return true;
}

std::vector<std::string> lines_of(const std::string &body)
{
    std::vector<std::string> out(1);
    for (char c : body)
        if (c == '\n')
            out.emplace_back();
        else if (c != '\r')
            out.back() += c;
    return out;
}

void event_stream(serve::spectra_feed &feed, serve::event_hub &hub, const httplib::Request &req,
                  httplib::Response &res)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < req.get_param_value_count("view"); i++)
        texts.push_back(req.get_param_value("view", i));
    std::vector<serve::view_request> views;
    std::string why, id = req.has_param("stream") ? req.get_param_value("stream") : "";
    if (!views_of(feed, texts, views, why))
        return reply_error(res, 400, why);
    auto stream = hub.open(id, views, why);
    if (!stream)
        return reply_error(res, 409, why);
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, stream](size_t, httplib::DataSink &sink) {
            if (!sink.is_writable())
                return false;
            std::string text = hub.next(*stream, 15000);
            if (hub.stopping())
                return false;
            if (text.empty())
                text = ": idle\n\n";   // finds a closed connection; sent only when idle for 15 s
            return sink.write(text.data(), text.size());
        },
        [&hub, stream](bool) { hub.close(stream); });
}

void add_routes(httplib::Server &svr, serve::spectra_feed &feed, serve::event_hub &hub)
{
    svr.Get("/api/spectra", [&feed](const httplib::Request &, httplib::Response &res) {
        res.set_content(feed.list_json(), "application/json");
    });
    svr.Get(R"(/api/spectra/([A-Za-z0-9_.\-]+))", [&feed](const httplib::Request &req, httplib::Response &res) {
        std::string out;
        if (!feed.spectrum_json(req.matches[1], query_of(req), out))
            return reply_error(res, 404, "no spectrum " + std::string(req.matches[1]));
        res.set_content(out, "application/json");
    });
    svr.Get("/api/events", [&feed, &hub](const httplib::Request &req, httplib::Response &res) {
        event_stream(feed, hub, req, res);
    });
    // what an open stream shows: a view a line; only reads, so no token is asked for
    svr.Post("/api/watch", [&feed, &hub](const httplib::Request &req, httplib::Response &res) {
        std::vector<serve::view_request> views;
        std::string why, id = req.has_param("stream") ? req.get_param_value("stream") : "";
        if (!views_of(feed, lines_of(req.body), views, why))
            return reply_error(res, 400, why);
        if (!hub.set_views(id, views))
            return reply_error(res, 404, "no open stream " + id);
        res.set_content("{\"views\":" + std::to_string(views.size()) + "}", "application/json");
    });
}

// Ends the server on SIGINT or SIGTERM; the signals are blocked in every other thread.
std::thread signal_watcher(httplib::Server &svr, serve::event_hub &hub)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return std::thread([&svr, &hub, set] {
        int sig;
        sigwait(&set, &sig);
        hub.stop();   // wakes the event streams, which the server waits for
        svr.stop();
    });
}

} // namespace

int serve_command(const args &a)
{
    serve_options o;
    int status = parse_serve_options(a, o);
    if (status != 0)
        return status;
    // the bins of the views shown are read anew ten times a second, megabytes each: kept in the
    // heap for the next reading rather than mapped and unmapped (a fault a page) every time
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    serve::spectra_feed feed(o.dir, o.read_bytes);
    serve::event_hub hub(feed);
    httplib::Server svr;
    // each open page holds a thread for its event stream: room for a control room of them
    svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
    svr.set_payload_max_length(o.max_request_bytes);
    if (!svr.set_mount_point("/", o.www))
        complain("serve: no page files in " + o.www + "; only the JSON is served");
    add_routes(svr, feed, hub);
    add_gate_routes(svr, o);
    std::thread watcher = signal_watcher(svr, hub);
    int port = o.port == 0 ? svr.bind_to_any_port(o.listen) : (svr.bind_to_port(o.listen, o.port) ? o.port : -1);
    if (port < 0) {
        complain("serve: cannot listen on " + o.listen + " port " + std::to_string(o.port));
        pthread_kill(watcher.native_handle(), SIGTERM);
        watcher.join();
        return 1;
    }
    std::printf("serving %s at http://%s:%d/\n", o.dir.c_str(), o.listen.c_str(), port);
    if (!o.token.empty())
        std::printf("gate changes need the token %s\n", o.token.c_str());
    std::fflush(stdout);
    hub.start(o.interval_ms);
    svr.listen_after_bind();
    hub.stop();
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return 0;
}

} // namespace tarvik
