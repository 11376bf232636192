// The gate routes of `tarvik serve`: who may change a gate.
#include <httplib.h>

#include "serve_options.h"
#include "spectra_feed.h"

namespace tarvik {
namespace {

void refuse(httplib::Response &res, int status, const std::string &why)
{
    res.status = status;
    res.set_content("{\"error\":" + serve::json_string(why) + "}", "application/json");
}

// Why a gate change is refused, or empty when it may go ahead.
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

} // namespace

void add_gate_routes(httplib::Server &svr, const serve_options &o)
{
    svr.Post(R"(/api/gates/([A-Za-z0-9_]+))", [&o](const httplib::Request &req, httplib::Response &res) {
        if (!authorised(o, req, res))
            return;
        refuse(res, 501, "saving gates is not available yet");
    });
}

} // namespace tarvik
