#!/bin/sh
# tarvik serve without a browser: the JSON of saved and running spectra, the pushed updates while
# a sort counts (and none while it is idle), the refusals. Loopback only; every wait is bounded.
# Usage: serve_test.sh TARVIK EXAMPLE-DATA WORKDIR
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

cat >serve.sort <<'PROG'
*FORMATS
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
*DATA
WORD X, P, Y
GATEMAP 1D WIN [0:1023]
(1000 1001)
GATEMAP 2D POLY [0:63, 0:63]
(62 62 63 62 63 63)
*SPECTRA
GESUM 1024
GEGE 64 2D 16 DISC
INWIN 1024
INPOLY 64 2D
*COMMANDS
X = GE[1].ENERGY / 64
P = GE[1].ENERGY / 128
Y = GE[1].TIME / 256
INC GESUM(X)
INC GEGE(P, Y)
IF X GATEDBY WIN
  INC INWIN(X)
IF P Y GATEDBY POLY
  INC INPOLY(P, Y)
*FINISH
PROG
expect ok "" "$tarvik" build serve.sort d
"$example_data" data.eg 40000 >made.txt || fail "example data"
expect ok "" "$tarvik" sort -q d data.eg

server=
# starts tarvik serve on a free port: its pid in $server, its address in $url
start_server() {
    : >serve.out
    "$tarvik" serve d --port 0 "$@" >serve.out 2>serve.err &
    server=$!
    i=0
    while [ $i -lt 100 ] && ! grep -q "^serving" serve.out; do sleep 0.05; i=$((i + 1)); done
    url=$(sed -n 's/^serving d at \(http:[^ ]*\)\/$/\1/p' serve.out)
    [ -n "$url" ] || { fail "tarvik serve did not start"; cat serve.out serve.err; }
}
stop_server() { kill -TERM $server; wait $server || fail "tarvik serve ended with $?"; }
get() { curl -s --max-time 5 "$@"; }
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
json_lines() { python3 -c "import json,sys
for line in sys.stdin: d = json.loads(line); print(*($1))"; }

# the saved spectra: list, whole, range and non-zero match tarvik spectra
start_server
sleep 0.3
get "$url/api/spectra" >list.json
[ "$(json '" ".join(s["name"]+":"+str(s["total"]) for s in d["spectra"][:2])' <list.json)" = \
  "gesum:$("$tarvik" spectra d gesum | awk '{s+=$2} END {print s}') gege:$("$tarvik" spectra d gege | awk '{s+=$3} END {print s}')" ] ||
    { fail "list of the saved spectra"; cat list.json; }
[ "$(json 'd["origin"]' <list.json)" = saved ] || fail "origin of saved spectra"
"$tarvik" spectra d gesum >want.txt
get "$url/api/spectra/GESUM?nonzero=1" | json '"\n".join("%d %d" % (x, v) for x, v in d["cells"])' >got.txt
cmp -s got.txt want.txt || { fail "non-zero channels of gesum"; diff got.txt want.txt | head; }
get "$url/api/spectra/gesum" | json '"\n".join("%d %d" % (x, v) for x, v in enumerate(d["data"]) if v)' >got.txt
cmp -s got.txt want.txt || fail "whole gesum"
get "$url/api/spectra/gesum?from=10&to=19" | json 'len(d["data"]), d["x0"], d["x1"]' >got.txt
[ "$(cat got.txt)" = "10 10 19" ] || { fail "channel range"; cat got.txt; }
"$tarvik" spectra d gege >want.txt
get "$url/api/spectra/gege?nonzero=1" | json '"\n".join("%d %d %d" % tuple(c) for c in d["cells"])' >got.txt
cmp -s got.txt want.txt || { fail "non-zero cells of gege"; diff got.txt want.txt | head; }

# refusals: unknown spectrum, paths out of the page's tree, large requests, gates when not allowed
for req in "/api/spectra/nosuch 404" "/../serve.sort 404" "/%2e%2e/serve.sort 404" "/..%2fserve.sort 404"; do
    set -- $req
    code=$(curl -s --path-as-is -o /dev/null -w '%{http_code}' --max-time 5 "$url$1")
    [ "$code" = "$2" ] || fail "GET $1 gave $code, not $2"
done
head -c 100000 /dev/zero | tr '\0' x >big.txt
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 --data-binary @big.txt "$url/api/gates/gate1")
[ "$code" = 413 ] || fail "a request of 100000 bytes gave $code, not 413"
get -d '{}' "$url/api/gates/gate1" | grep -q -- "--allow-gates" || fail "a gate change without --allow-gates"
# an idle server pushes nothing; a view asked for comes once, whole
curl -s -N --max-time 1.5 "$url/api/events" >idle.txt
grep -q "^event:" idle.txt && { fail "updates pushed while nothing changed"; cat idle.txt; }
curl -s -N --max-time 1.5 "$url/api/events?view=gege" >idle.txt
[ "$(grep -c '^event: update' idle.txt)" = 1 ] || { fail "a view of idle spectra is not sent once"; cat idle.txt; }
# views binned at a page's pixel size hold the sums of their cells; projections sum a band
cat >apply.py <<'PY'
def apply(bins, text):
    data, at, nxt = base64.b64decode(text), 0, 0
    def varint():
        nonlocal at
        v = shift = 0
        while True:
            b = data[at]; at += 1
            v |= (b & 127) << shift; shift += 7
            if b < 128: return v
    while at < len(data):
        nxt += varint(); z = varint()
        bins[nxt] += -(z + 1) // 2 if z & 1 else z // 2
        nxt += 1
PY
cat >views.py <<'PY'
import base64, json, subprocess, sys
exec(open("apply.py").read())
cells = {}
for line in open("gege.txt"):
    x, y, v = map(int, line.split())
    cells[(x, y)] = v
for view in sys.argv[2:]:
    events = subprocess.run(["curl", "-s", "-N", "--max-time", "1", sys.argv[1] + "/api/events?view=" + view],
                            capture_output=True, text=True).stdout
    v = json.loads(events.split("data:")[1].split("\n")[0])["views"][0]
    x0, y0, bx, by, gx, gy = v["view"]
    bins = [0] * (gx * gy)
    apply(bins, v["delta"])
    want = [0] * (gx * gy)
    for (x, y), n in cells.items():
        i, j = (x - x0) // bx, (y - y0) // by
        if 0 <= i < gx and 0 <= j < gy and x >= x0 and y >= y0:
            want[i * gy + j] += n
    print(view, v["view"], "ok" if bins == want and v["full"] else "differs")
PY
"$tarvik" spectra d gege >gege.txt
python3 views.py "$url" gege gege,0,64,0,16,16,16 gege,10,30,3,9,5,100 >got.txt
[ "$(cat got.txt)" = "gege [0, 0, 1, 1, 64, 64] ok
gege,0,64,0,16,16,16 [0, 0, 4, 1, 16, 16] ok
gege,10,30,3,9,5,100 [8, 3, 4, 1, 6, 6] ok" ] || { fail "binned views"; cat got.txt; }
get "$url/api/spectra/gege?project=y&from=2&to=40" | json '" ".join(map(str, d["data"]))' >got.txt
awk '$1 >= 2 && $1 <= 40 { s[$2] += $3 } END { for (y = 0; y < 64; y++) printf "%s%d", y ? " " : "", s[y] }' gege.txt >want.txt
[ "$(cat got.txt)" = "$(cat want.txt)" ] || { fail "projection onto y"; cat got.txt want.txt; }
# a page changing what it shows is sent the new view whole, and nothing more of the old one
curl -s -N --max-time 2 "$url/api/events?stream=t1&view=gesum" >watch.txt &
watcher=$!
sleep 0.5
code=$(curl -s --max-time 5 -o post.json -w '%{http_code}' --data-binary 'gege,0,32,0,32,16,16' "$url/api/watch?stream=t1")
[ "$code" = 200 ] || { fail "changing the views: $code"; cat post.json; }
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 "$url/api/events?stream=t1")
[ "$code" = 409 ] || fail "a second stream of the same id gave $code"
wait $watcher
grep "^data:" watch.txt | cut -c 7- | python3 -c '
import json, sys
for line in sys.stdin:
    for v in json.loads(line)["views"]:
        print("%s%s%s" % (v["name"], v["view"], v["full"]))' 2>&1 | tr -d ' ' >got.txt
printf 'gesum[0,0,1,1,1024,1]True\ngege[0,0,2,2,16,16]True\n' >want.txt
cmp -s got.txt want.txt || { fail "views changed on a stream"; cat got.txt; }
# views are asked for by name and stream; bad ones are refused with the reason
while IFS='|' read -r query body code why; do
    got=$(curl -s --max-time 5 -o post.json -w '%{http_code}' --data-binary "$body" "$url/api/watch$query")
    [ "$got" = "$code" ] && grep -q -- "$why" post.json || { fail "watch $query '$body': $got"; cat post.json; }
done <<'CASES'
?stream=nosuch|gege|404|no open stream nosuch
|gege|404|no open stream
?stream=x|gege,1,2|400|a view is NAME or
?stream=x|gege,0,-5,0,1,1,1|400|a view is NAME or
?stream=x|../x|400|a view begins with
CASES
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$url/api/events?view=gege,a,1,2,3,4,5")
[ "$code" = 400 ] || fail "a stream with a bad view gave $code"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$url/api/events$(for n in $(seq 33); do printf '&view=gege,0,-1,0,-1,%d,%d' $n $n; done | sed 's/^&/?/')")
[ "$code" = 400 ] || fail "a stream of 33 views gave $code"
stop_server

# a sort starting while a page watches the saved spectra: the page is told the layout changed,
# even when a request for the list saw it first; its data fed a block every 20 ms through a
# FIFO; the matrix is read half at a time (more than 1024 bytes), and still every count reaches
# the stream
start_server --read-bytes 1024
curl -s -N --max-time 60 "$url/api/events?view=gesum&view=gege" >events.txt &
watcher=$!
sleep 0.3
rm -f pipe.eg && mkfifo pipe.eg || fail "mkfifo"
(cd d && exec ./sorter -p -c "$work/pipe.eg" >"$work/sort.out" 2>"$work/sort.err") &
sorter=$!
exec 3<>pipe.eg
i=0
while [ $i -lt 100 ] && [ "$(get "$url/api/spectra" | json 'd["origin"]')" != running_sort ]; do
    sleep 0.02; i=$((i + 1))
done
blocks=$(($(wc -c <data.eg) / 16384))
i=0
while [ $i -lt "$blocks" ]; do
    dd if=data.eg bs=16384 skip=$i count=1 status=none >&3 || break
    sleep 0.02
    i=$((i + 1))
done
# the sort has every block once its event count stands still; the stream then gets the last
# update, however slowly a loaded machine fed and sorted them
last= i=0
while [ $i -lt 100 ]; do
    now=$(get "$url/api/spectra" | json 'd["events"]')
    [ "$now" = "$last" ] && break
    last=$now; sleep 0.4; i=$((i + 1))
done
sleep 0.5
kill $watcher 2>/dev/null
wait $watcher
grep '^data:' events.txt | cut -c 7- | json_lines 'd["origin"], d["layout"]' | grep -q "running_sort True" ||
    { fail "no layout change pushed when the sort started"; head -c 1000 events.txt; }
updates=$(grep -c "^event: update" events.txt)
[ "$updates" -ge 20 ] || { fail "only $updates updates in 3 s of sorting"; head -c 2000 events.txt; }
# the views pushed, each delta laid over what came before, give the sort's counts
cat >rebuild.py <<'PY'
import base64, json, sys, urllib.request
exec(open("apply.py").read())
grids = {}
for line in open("events.txt"):
    if not line.startswith("data:"):
        continue
    for v in json.loads(line[5:])["views"]:
        if v["full"]:
            grids[v["name"]] = [0] * (v["view"][4] * v["view"][5])
        apply(grids[v["name"]], v["delta"])
for name in ("gesum", "gege"):
    d = json.load(urllib.request.urlopen(sys.argv[1] + "/api/spectra/" + name))
    print(name, "ok" if grids.get(name) == d["data"] and any(d["data"]) else "differs")
PY
grep '^data:.*"views":\[{' events.txt | tail -n 1 | cut -c 7- | json 'd["origin"], d["views"][0]["name"] in ("gesum", "gege")' >got.txt
[ "$(cat got.txt)" = "running_sort True" ] || { fail "an update"; cat got.txt; }
sleep 0.5
python3 rebuild.py "$url" >got.txt
[ "$(cat got.txt)" = "gesum ok
gege ok" ] || { fail "pushed tiles"; cat got.txt; }
# once the data are in, the shown counts are those of tarvik spectra within an update
want=$("$tarvik" spectra d gesum | awk '{s+=$2} END {print s}')
got=$(get "$url/api/spectra" | json 'd["spectra"][0]["total"]')
[ "$got" = "$want" ] || fail "gesum total $got while tarvik spectra gives $want"
stop_server
expect ok "" "$tarvik" stop d
wait $sorter
exec 3>&-

# gates saved while the sort waits for data apply from its next block on: the gated spectra
# then grow with the events inside the gates only
start_sort_and_server() {
    rm -f pipe.eg && mkfifo pipe.eg || fail "mkfifo"
    (cd d && exec ./sorter -p -c "$work/pipe.eg" >"$work/sort.out" 2>"$work/sort.err") &
    sorter=$!
    exec 3<>pipe.eg
    start_server "$@"
}
feed() { dd if=data.eg bs=16384 skip="$1" count="$2" status=none >&3 || fail "feeding the sort"; }
start_sort_and_server --allow-gates
feed 0 40
sleep 1
post() { curl -s --max-time 10 -o post.json -w '%{http_code}' --data-binary "$2" "$url/api/gates/$1"; }
while IFS='|' read -r map body code why; do
    got=$(post "$map" "$body")
    [ "$got" = "$code" ] && grep -q -- "$why" post.json || { fail "gate $map '$body': $got"; cat post.json; }
done <<'CASES'
NOPE|window 1 2|404|declares no gate map NOPE
POLY|window 1 2|400|takes polygons, not windows
WIN|polygon 1 1 2 2 3 1|400|takes windows, not polygons
WIN|window 1000 1024|400|outside WIN's range \[0:1023\]
POLY|polygon 0 0 64 0 0 63|400|outside POLY's range \[0:63\]\[0:63\]
POLY|polygon 0 0 1 1|400|expected
WIN|window 1 x|400|not a list of whole numbers
WIN||400|no gates given
CASES
"$tarvik" spectra d gesum >gesum1.txt
"$tarvik" spectra d gege >gege1.txt
events=$(get "$url/api/spectra" | json 'd["events"]')
code=$(post WIN "window 100 119"); [ "$code" = 200 ] && grep -q "applies it from its next block on" post.json ||
    { fail "saving a window: $code"; cat post.json; }
[ "$(post POLY 'polygon 10 10 40 10 40 40 10 40')" = 200 ] || { fail "saving a polygon"; cat post.json; }
feed 40 200
sleep 1
get "$url/api/gates/applied" | json 'd["taken"], d["from_event"]' >got.txt
[ "$(cat got.txt)" = "True $((events + 1))" ] || { fail "applied from event (after $events)"; cat got.txt; }
grep -q "gate maps read anew from mapinfo after event $events" sort.err || { fail "sort message"; cat sort.err; }
stop_server
expect ok "" "$tarvik" stop d
wait $sorter
exec 3>&-
# what each gated spectrum must hold: the counts added after the change, inside the gate
"$tarvik" spectra d gesum >gesum2.txt
"$tarvik" spectra d gege >gege2.txt
"$tarvik" spectra d inwin >inwin.txt
"$tarvik" spectra d inpoly >inpoly.txt
cat >gated.py <<'PY'
import sys
def load(f):
    d = {}
    for line in open(f):
        *k, v = map(int, line.split())
        d[tuple(k)] = v
    return d
def added(a, b, inside):
    before, after = load(a), load(b)
    return {k: v - before.get(k, 0) for k, v in after.items() if inside(k) and v - before.get(k, 0)}
win = added("gesum1.txt", "gesum2.txt", lambda k: 100 <= k[0] <= 119)
poly = added("gege1.txt", "gege2.txt", lambda k: 10 <= k[0] <= 40 and 10 <= k[1] <= 40)
print("inwin", "ok" if win and load("inwin.txt") == win else "differs")
print("inpoly", "ok" if poly and load("inpoly.txt") == poly else "differs")
PY
python3 gated.py >got.txt
[ "$(cat got.txt)" = "inwin ok
inpoly ok" ] || { fail "gated spectra"; cat got.txt; }
grep -q "^window\|^100 119" d/mapinfo || fail "the window is not in mapinfo"

expect nonzero "serve needs a sort directory" "$tarvik" serve
expect nonzero "bad port" "$tarvik" serve d --port 70000
expect nonzero "bad --read-bytes 0" "$tarvik" serve d --read-bytes 0
expect nonzero "is not a directory" "$tarvik" serve nosuch
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all passed"
