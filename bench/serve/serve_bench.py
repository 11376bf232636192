#!/usr/bin/env python3
"""tarvik serve, measured on the example program (examples/detector-array.sort):
 - the latency from a block counted by a sort to the update that shows it on an event stream
   (the sort waits on a FIFO; a block is written and the time to its update taken);
 - the bytes per update of the example's 4096 x 4096 matrix (gege) while the sort runs;
 - the sort's rate over a data file with and without a server and an event stream watching.
The watcher asks for what the page asks for when it shows gesum and gege side by side: gesum
whole and gege's whole window on the page's 480 x 480 canvas. It reads and parses each update's
JSON but does not decode the deltas (a browser, usually on another machine, does); its own CPU
time and the server's are printed, as they share the machine with the sort.
Usage: serve_bench.py TARVIK EXAMPLE-DATA EXAMPLE-SORT WORKDIR"""
import json, os, re, resource, shutil, statistics, subprocess, sys, threading, time, urllib.request

tarvik, example_data, program, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
subprocess.run([tarvik, "build", program, "d"], check=True, stdout=subprocess.DEVNULL)
subprocess.run([example_data, "data.eg", "2000000"], check=True, stdout=subprocess.DEVNULL)
block = 16384

def serve():
    p = subprocess.Popen([tarvik, "serve", "d", "--port", "0"], stdout=subprocess.PIPE, text=True)
    url = re.search(r"(http://\S+)/", p.stdout.readline()).group(1)
    return p, url

RUNS = 7     # sorts alone and watched, alternated
PASSES = 8   # the data sorted this often in a run (about 3 s): many updates while it runs, and the
             # sort's start and end (a new live file, the save) a small part of it, as in a real run
PAGE_VIEWS = "gesum\ngege,0,4096,0,4096,480,480"

class Stream(threading.Thread):
    """Reads the event stream, keeping each update's arrival time and its matrix bytes."""
    def __init__(self, url):
        super().__init__(daemon=True)
        self.r = urllib.request.urlopen(url + "/api/events?stream=bench")
        req = urllib.request.Request(url + "/api/watch?stream=bench", data=PAGE_VIEWS.encode(), method="POST")
        urllib.request.urlopen(req).read()
        self.updates = []   # (time, bytes of the whole update, bytes of gege's view)
        self.cpu = 0.0
    def run(self):
        for line in self.r:
            if line.startswith(b"data:"):
                d = json.loads(line[5:])
                gege = sum(len(json.dumps(v)) for v in d["views"] if v["name"] == "gege" and v["delta"])
                self.updates.append((time.monotonic(), len(line), gege))
                self.cpu = time.thread_time()

def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime

def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def latency():
    os.mkfifo("pipe.eg")
    sorter = subprocess.Popen(["./sorter", "-c", os.path.abspath("pipe.eg")], cwd="d",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fifo = os.open("pipe.eg", os.O_RDWR)
    server, url = serve()
    s = Stream(url)
    s.start()
    time.sleep(1.5)
    data = open("data.eg", "rb").read()
    times = []
    for i in range(40):
        n = len(s.updates)
        t0 = time.monotonic()
        os.write(fifo, data[i * block:(i + 1) * block])
        while not any(u[2] for u in s.updates[n:]) and time.monotonic() - t0 < 2:
            time.sleep(0.001)
        shown = [u for u in s.updates[n:] if u[2]]
        if shown:
            times.append((shown[0][0] - t0) * 1000)
        time.sleep(0.3)
    # the matrix while the sort runs flat out, updates every 90 ms
    n = len(s.updates)
    os.write(fifo, data[40 * block:])   # the FIFO takes it as the sort reads
    time.sleep(1)
    matrix = [u[2] for u in s.updates[n:] if u[2]]
    whole = [u[1] for u in s.updates[n:]]
    server.terminate(); server.wait()
    subprocess.run([tarvik, "stop", "d"], stdout=subprocess.DEVNULL)
    sorter.wait()
    os.close(fifo)
    return times, matrix, whole

def sort_rate(watched):
    server = None
    if watched:
        server, url = serve()
        s = Stream(url)
        s.start()
        time.sleep(0.5)
    t0, c0 = time.monotonic(), children_cpu()
    subprocess.run([tarvik, "sort", "-q", "-c", "-j", "1", "d"] + ["data.eg"] * PASSES, check=True,
                   stdout=subprocess.DEVNULL)
    dt, sort_cpu = time.monotonic() - t0, children_cpu() - c0
    cpu = None
    if server:
        time.sleep(0.2)
        cpu = (cpu_seconds(server.pid), s.cpu, len(s.updates), dt)
        server.terminate(); server.wait()
    return PASSES * os.path.getsize("data.eg") / dt / 1e6, cpu, sort_cpu

print("load average before: %.2f %.2f %.2f" % os.getloadavg())
times, matrix, whole = latency()
print("latency from a block sorted to its update: median %.0f ms, max %.0f ms over %d blocks" %
      (statistics.median(times), max(times), len(times)))
if matrix:
    print("bytes of the 4096 x 4096 matrix per update while sorting: median %d, max %d (%d updates, whole update median %d)" %
          (statistics.median(matrix), max(matrix), len(matrix), statistics.median(whole)))
plain, watched = [], []
for _ in range(RUNS):   # alternated, so that a change in the machine's load falls on both
    plain.append(sort_rate(False))
    watched.append(sort_rate(True))

def compare(what, unit, alone, with_page, best, more_is_better):
    a, w = best(alone), best(with_page)
    ma, mw = statistics.median(alone), statistics.median(with_page)
    change = (lambda x, y: 100 * (1 - y / x)) if more_is_better else (lambda x, y: 100 * (y / x - 1))
    print("%s: %.2f %s alone, %.2f with a page watching (best of %d each: %.1f%% %s; medians %.2f and %.2f: %.1f%%)" %
          (what, a, unit, w, len(alone), change(a, w), "slower" if more_is_better else "more", ma, mw, change(ma, mw)))

compare("sort rate", "MB/s", [p[0] for p in plain], [w[0] for w in watched], max, True)
print("  alone: %s MB/s; watched: %s MB/s" % (" ".join("%.1f" % p[0] for p in plain), " ".join("%.1f" % w[0] for w in watched)))
# the sort's own CPU time over the same data: less swayed by other work on the machine than its
# wall time, and still showing what the server costs it (memory bandwidth, caches)
compare("sort CPU time", "s", [p[2] for p in plain], [w[2] for w in watched], min, False)
for rate, (server_cpu, watcher_cpu, updates, dt), sort_cpu in watched:
    print("  watched run: %.2f s, %d updates; CPU of the sort %.2f s, of the server %.2f s, of the watcher %.2f s" %
          (dt, updates, sort_cpu, server_cpu, watcher_cpu))
print("load average after: %.2f %.2f %.2f" % os.getloadavg())
