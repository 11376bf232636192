// Peak search: the channel of the window whose neighbourhood holds most counts above the local
// background, a few background-subtracted moment steps on a +-2 sigma window for a start, then
// a least-squares fit of a Gaussian (integrated over each channel) on a linear background.
#include "peak_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tarvik {
namespace {

// Converts between sigma and FWHM: find_peak divides the expected FWHM by it for a starting sigma,
// and fit multiplies the fitted sigma by it.
constexpr double fwhm_per_sigma = 2.3548200450309493;
// Variance of a normal distribution cut at +-2 sigma, in units of sigma^2.
constexpr double cut_variance = 0.7737413;
constexpr double min_significance = 5.0;   // a window of hundreds of channels has 3-sigma bumps

// Formats up to four doubles with snprintf; a format that uses fewer ignores the rest, and the
// text is cut at 199 characters.
std::string format(const char *f, double x, double y = 0, double z = 0, double w = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, f, x, y, z, w);
    return text;
}

// Holds a reference to the counts, so the vector must outlive it; at() reads 0 outside the
// spectrum, so windows near either edge see zeros there.
struct channels {
    const std::vector<double> &y;
    long size() const { return static_cast<long>(y.size()); }
    double at(long i) const { return i >= 0 && i < size() ? y[static_cast<size_t>(i)] : 0.0; }
    // Mean of channels lo..hi inside the spectrum, and how many there were.
    double mean(long lo, long hi, long &n) const
    {
        // Clamping to the spectrum means a range lying wholly outside it gives n = 0 and a mean of
        // 0.
        lo = std::max(lo, 0L);
        hi = std::min(hi, size() - 1);
        double s = 0;
        n = 0;
        for (long i = lo; i <= hi; i++, n++)
            s += y[static_cast<size_t>(i)];
        return n ? s / static_cast<double>(n) : 0.0;
    }
};

// Background under channel x: a straight line through the means of two side regions; one side
// alone when the other is outside the spectrum.
double background(const channels &c, double x, long inner, long outer)
{
    // Example: x = 10, inner 3, outer 5 gives left = mean of 5..7 and right = mean of 13..15,
    // placed at 6 and 14, and the line between them is read at x; with both sides outside, n is 0
    // on each and 0 comes back.
    long ix = std::lround(x), nl, nr;
    double left = c.mean(ix - outer, ix - inner, nl), right = c.mean(ix + inner, ix + outer, nr);
    if (nl && nr) {
        double xl = ix - (inner + outer) / 2.0, xr = ix + (inner + outer) / 2.0;
        return left + (right - left) * (x - xl) / (xr - xl);
    }
    return nl ? left : right;
}

struct candidate {
    long channel = -1;
    double net = 0, significance = 0;
};

// Sums the 2h+1 channels around each i and subtracts a background from side regions of side
// channels that begin h channels beyond that sum; a negative background counts as 0, and on equal
// net the lower channel is kept. Significance is net over the square root of the raw sum, with the
// sum taken as at least 1.
candidate strongest(const channels &c, long lo, long hi, long h)
{
    candidate best;
    long side = std::max(2L, h);
    for (long i = lo; i <= hi; i++) {
        long n;
        double sum = c.mean(i - h, i + h, n) * static_cast<double>(n);
        double bg = std::max(0.0, background(c, static_cast<double>(i), 2 * h + 1, 2 * h + side));
        double net = sum - bg * static_cast<double>(n);
        if (best.channel < 0 || net > best.net)
            best = {i, net, net / std::sqrt(std::max(sum, 1.0))};
    }
    return best;
}

struct moments {
    double mu, sigma, area;
};

// Up to 20 steps. Each step takes net first and second moments over mu +-2 sigma, with at least
// one channel on each side of the rounded mu; it stops when the net sum is not positive, which
// keeps the previous moments, or when mu moves by less than 0.001.
moments refine(const channels &c, moments m)
{
    for (int step = 0; step < 20; step++) {
        long lo = static_cast<long>(std::floor(m.mu - 2 * m.sigma)), hi = static_cast<long>(std::ceil(m.mu + 2 * m.sigma));
        lo = std::min(lo, std::lround(m.mu) - 1);
        hi = std::max(hi, std::lround(m.mu) + 1);
        // The background sides begin beyond 3 sigma and beyond the window; example: mu 100, sigma
        // 2 gives the window 96..104, inner 7 and outer 11.
        long inner = std::max(hi - std::lround(m.mu), std::lround(3 * m.sigma)) + 1;
        long outer = inner + std::max(2L, std::lround(2 * m.sigma));
        double sum = 0, first = 0;
        for (long j = lo; j <= hi; j++) {
            double net = c.at(j) - background(c, static_cast<double>(j), inner, outer);
            sum += net;
            first += net * static_cast<double>(j);
        }
        if (sum <= 0)
            break;
        double mu = first / sum, second = 0;
        for (long j = lo; j <= hi; j++)
            second += (c.at(j) - background(c, static_cast<double>(j), inner, outer)) * (j - mu) * (j - mu);
        // Dividing by the cut variance undoes the +-2 sigma cut, and 1/12 is the variance of a
        // channel one wide; the floor keeps sigma at least 0.3.
        double sigma = std::sqrt(std::max(second / sum / cut_variance - 1.0 / 12, 0.09));
        bool settled = std::fabs(mu - m.mu) < 1e-3;
        // Sigma grows at most fourfold per step; the area divides by 0.9545, the share of a
        // Gaussian inside +-2 sigma.
        m = {mu, std::min(sigma, 4 * m.sigma), sum / 0.9545};
        if (settled)
            break;
    }
    return m;
}

// Gaussian of area A, centre mu, width sigma, integrated over channel j, on B0 + B1 (j - x0).
struct model {
    // The background's slope is taken about x0 so that B0 is its value near the peak.
    double x0;
    std::array<double, 5> p;   // A, mu, sigma, B0, B1
    double value(long j, std::array<double, 5> *d) const
    {
        // zh and zl are the channel's edges j +- 0.5 in units of sigma; share is the Gaussian's
        // fraction between them, and d receives the partial derivatives of the value by A, mu,
        // sigma, B0 and B1.
        double zh = (j + 0.5 - p[1]) / p[2], zl = (j - 0.5 - p[1]) / p[2];
        double gh = std::exp(-zh * zh / 2) / std::sqrt(2 * M_PI), gl = std::exp(-zl * zl / 2) / std::sqrt(2 * M_PI);
        double share = 0.5 * (std::erf(zh / std::sqrt(2.0)) - std::erf(zl / std::sqrt(2.0)));
        if (d)
            *d = {share, p[0] * (gl - gh) / p[2], p[0] * (gl * zl - gh * zh) / p[2], 1.0, j - x0};
        return p[0] * share + p[3] + p[4] * (j - x0);
    }
};

// Each residual is weighted by the channel's own count, with 1 used for empty channels.
double chi2(const channels &c, const model &m, long lo, long hi)
{
    double s = 0;
    for (long j = lo; j <= hi; j++) {
        double r = c.at(j) - m.value(j, nullptr);
        s += r * r / std::max(c.at(j), 1.0);
    }
    return s;
}

// Gauss-Jordan elimination with partial pivoting on a copy of the 5x6 augmented matrix; false when
// a pivot is below 1e-300, and x is then left unchanged.
bool solve(std::array<std::array<double, 6>, 5> a, std::array<double, 5> &x)
{
    for (int col = 0; col < 5; col++) {
        int pivot = col;
        for (int r = col + 1; r < 5; r++)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300)
            return false;
        std::swap(a[col], a[pivot]);
        for (int r = 0; r < 5; r++) {
            if (r == col)
                continue;
            double f = a[r][col] / a[col][col];
            for (int k = col; k < 6; k++)
                a[r][k] -= f * a[col][k];
        }
    }
    for (int r = 0; r < 5; r++)
        x[r] = a[r][5] / a[r][r];
    return true;
}

// One Levenberg-Marquardt step from m; false when no smaller chi-square was found.
bool improve(const channels &c, model &m, long lo, long hi, double &lambda, double &best)
{
    // Column 5 holds the weighted gradient J^T W r, and columns 0..4 hold J^T W J.
    std::array<std::array<double, 6>, 5> normal{};
    for (long j = lo; j <= hi; j++) {
        std::array<double, 5> d;
        double w = 1 / std::max(c.at(j), 1.0), r = c.at(j) - m.value(j, &d);
        for (int u = 0; u < 5; u++) {
            for (int v = 0; v < 5; v++)
                normal[u][v] += w * d[u] * d[v];
            normal[u][5] += w * d[u] * r;
        }
    }
    // Each try scales the diagonal by 1 + lambda, ten times larger than the last; a trial with
    // sigma at most 0.05 or a non-positive area is skipped. On success lambda drops a hundredfold,
    // not below 1e-9, and a relative gain under 1e-9 returns false so that fit stops.
    for (int tries = 0; tries < 12; tries++, lambda *= 10) {
        auto a = normal;
        for (int u = 0; u < 5; u++)
            a[u][u] *= 1 + lambda;
        std::array<double, 5> step;
        if (!solve(a, step))
            return false;
        model trial = m;
        for (int u = 0; u < 5; u++)
            trial.p[u] += step[u];
        if (trial.p[2] <= 0.05 || trial.p[0] <= 0)
            continue;
        double x = chi2(c, trial, lo, hi);
        if (x < best) {
            bool small = best - x < 1e-9 * best + 1e-12;
            m = trial;
            best = x;
            lambda = std::max(lambda / 100, 1e-9);
            return !small;
        }
    }
    return false;
}

// The fit from the moments' start; false when it does not settle on a sound peak near them.
bool fit(const channels &c, const moments &start, fitted_peak &out)
{
    // Half-width of the fit range: 5 sigma + 2, at least 6; example: sigma 2 around channel 100
    // fits channels 88..112, and fewer than 7 channels inside the spectrum are refused.
    long r = std::max(6L, static_cast<long>(std::ceil(5 * start.sigma)) + 2);
    long centre = std::lround(start.mu), lo = std::max(0L, centre - r), hi = std::min(c.size() - 1, centre + r);
    if (hi - lo < 6)
        return false;
    long n;
    // The starting background comes from the two channels at each end of the range, its slope from
    // their difference over the range.
    double left = c.mean(lo, lo + 1, n), right = c.mean(hi - 1, hi, n);
    model m{static_cast<double>(centre), {start.area, start.mu, start.sigma, (left + right) / 2,
                                          (right - left) / static_cast<double>(hi - lo)}};
    double lambda = 1e-3, best = chi2(c, m, lo, hi);
    // At most 200 steps; improve does the work, and the loop ends when it reports no gain.
    for (int i = 0; i < 200 && improve(c, m, lo, hi, lambda, best); i++) {
    }
    // The negated test also refuses a NaN area; a centroid that moved beyond 2 sigma + 1 or a
    // width above 3 sigma + 1 makes find_peak keep the moments instead.
    if (!(m.p[0] > 0) || std::fabs(m.p[1] - start.mu) > 2 * start.sigma + 1 || m.p[2] > 3 * start.sigma + 1)
        return false;
    out = {m.p[1], m.p[2] * fwhm_per_sigma, m.p[0]};
    return true;
}

} // namespace

const char *peak_failure_text(peak_failure f)
{
    switch (f) {
    case peak_failure::none: return "found";
    case peak_failure::too_few_counts: return "too few counts";
    case peak_failure::no_peak: return "no peak in the window";
    case peak_failure::wrong_order: return "peaks in the wrong order";
    }
    return "?";
}

peak_result find_peak(const std::vector<double> &counts, double lo_channel, double hi_channel, double fwhm,
                      double min_area)
{
    channels c{counts};
    peak_result r;
    // Refuses non-finite bounds and windows wholly below channel 0 or starting past 1e9, then
    // clamps so the casts to long stay in range.
    if (!std::isfinite(lo_channel) || !std::isfinite(hi_channel) || hi_channel < 0 || lo_channel > 1e9) {
        r.failure = peak_failure::no_peak;
        r.why = "no window: the expected position is not a channel of the spectrum";
        return r;
    }
    lo_channel = std::max(lo_channel, -1.0);
    hi_channel = std::min(hi_channel, 1e9);
    long lo = std::max(0L, static_cast<long>(std::floor(lo_channel)));
    long hi = std::min(c.size() - 1, static_cast<long>(std::ceil(hi_channel)));
    // A FWHM in (0, 1) becomes 1; zero, negative, NaN or infinite becomes 3, and above 200 it is
    // capped; h is it rounded, at least 1.
    if (!(fwhm >= 1) || !std::isfinite(fwhm))
        fwhm = std::isfinite(fwhm) && fwhm > 0 ? 1 : 3;
    fwhm = std::min(fwhm, 200.0);
    long h = std::max(1L, std::lround(fwhm));
    if (lo > hi) {
        r.failure = peak_failure::no_peak;
        r.why = format("the window %.1f to %.1f lies outside the spectrum", lo_channel, hi_channel);
        return r;
    }
    long n;
    // The window widened by h on each side must hold min_area counts before any peak is searched
    // for.
    double total = c.mean(lo - h, hi + h, n) * static_cast<double>(n);
    if (total < min_area) {
        r.failure = peak_failure::too_few_counts;
        r.why = format("%.0f counts in channels %.0f to %.0f, fewer than %.0f", total, static_cast<double>(lo),
                       static_cast<double>(hi), min_area);
        return r;
    }
    candidate best = strongest(c, lo, hi, h);
    if (best.net <= 0 || best.significance < min_significance) {
        r.failure = peak_failure::no_peak;
        r.why = format("nothing stands out of the background in channels %.0f to %.0f", static_cast<double>(lo),
                       static_cast<double>(hi));
        return r;
    }
    // The starting sigma comes from the expected FWHM, not from the data.
    moments m = refine(c, {static_cast<double>(best.channel), fwhm / fwhm_per_sigma, best.net});
    if (!fit(c, m, r.peak))
        r.peak = {m.mu, m.sigma * fwhm_per_sigma, m.area};
    // The fitted or moment centroid may stray up to h channels outside the window.
    if (r.peak.centroid < lo - h || r.peak.centroid > hi + h) {
        r.failure = peak_failure::no_peak;
        r.why = format("the peak near channel %.0f settles at %.1f, outside the window", static_cast<double>(best.channel),
                       r.peak.centroid);
    } else if (r.peak.area < min_area) {
        r.failure = peak_failure::too_few_counts;
        r.why = format("the peak at %.1f holds %.0f counts, fewer than %.0f", r.peak.centroid, r.peak.area, min_area);
    }
    return r;
}

gain_match match_peaks(const std::vector<double> &counts, const peak_expectation &e, double min_area,
                       double deviation)
{
    gain_match g;
    // Example: positions 1000 and 2000 with deviation 0.2 give half 100, so the windows are
    // 900..1100 and 1900..2100; a non-finite half becomes 0, leaving a window of the channels
    // around each position.
    double half = deviation * std::fabs(e.position2 - e.position1) / 2;
    if (!std::isfinite(half))
        half = 0;
    peak_result p1 = find_peak(counts, e.position1 - half, e.position1 + half, e.fwhm1, min_area);
    peak_result p2 = find_peak(counts, e.position2 - half, e.position2 + half, e.fwhm2, min_area);
    g.peak1 = p1.peak;
    g.peak2 = p2.peak;
    // The first peak's failure is reported when both fail; both peaks are copied out either way.
    const peak_result &bad = p1.failure != peak_failure::none ? p1 : p2;
    if (bad.failure != peak_failure::none) {
        g.failure = bad.failure;
        g.why = std::string(&bad == &p1 ? "first" : "second") + " peak: " + bad.why;
        return g;
    }
    if (!(e.reference2 > e.reference1)) {
        g.failure = peak_failure::wrong_order;
        g.why = format("the second reference channel (%.2f) is not above the first (%.2f)", e.reference2, e.reference1);
        return g;
    }
    if (!(p2.peak.centroid - p1.peak.centroid > 0.5)) {
        g.failure = peak_failure::wrong_order;
        g.why = format("the second peak (%.2f) is not above the first (%.2f)", p2.peak.centroid, p1.peak.centroid);
        return g;
    }
    // Example: centroids 1000 and 2000 on references 500 and 1000 give b = 0.5 and a = 0.5, so the
    // peaks map to 500.5 and 1000.5.
    g.b = (e.reference2 - e.reference1) / (p2.peak.centroid - p1.peak.centroid);
    g.a = e.reference1 + 0.5 - g.b * p1.peak.centroid;
    return g;
}

} // namespace tarvik
