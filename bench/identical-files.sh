#!/usr/bin/env bash
# "100% Identical Files" against `jdupes -r` on the same generated tree, in the same run.
# The tree: a few thousand MP3 and FLAC files cut from the generated test audio, in 40 folders. Most
# share their size with nine others: of each ten, three are copies of one file, three differ from it
# only in their last bytes (so both sides read them to the end) and four differ at one byte anywhere.
# A few larger files span several 1 MB blocks; 200 files have sizes of their own.
set -euo pipefail
build=${1:-build}
tree="$build/bench-identical-tree"
program="$build/bench/bench_IdenticalFilesBench"
[ -x "$program" ] || { echo "identical-files: $program is not built"; exit 0; }
command -v jdupes >/dev/null || { echo "identical-files: jdupes is not installed"; exit 0; }

fixtures="$build/fixtures"
[ -f "$fixtures/.complete" ] || { echo "identical-files: no fixtures in $fixtures"; exit 0; }
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 - "$tree" "$fixtures" <<'PY'
import glob, os, random, sys
root, fixtures = sys.argv[1], sys.argv[2]
rng = random.Random(7)
mp3s = [open(p, "rb").read() for p in sorted(glob.glob(fixtures + "/pieces/*.mp3")) + [fixtures + "/formats/song.mp3"]]
flacs = [open(p, "rb").read() for p in sorted(glob.glob(fixtures + "/pieces/melody*.flac"))]
count = 0
def put(blob, ext):
    global count
    folder = os.path.join(root, "folder%02d" % (count % 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "track%05d.%s" % (count, ext)), "wb") as f:
        f.write(blob)
    count += 1
def flip(blob, at):
    return blob[:at] + bytes([blob[at] ^ 0x55]) + blob[at + 1:]
def family(base, ext, copies, tails, flips):
    for _ in range(copies):
        put(base, ext)
    for _ in range(tails):
        put(base[:-256] + rng.randbytes(256), ext)
    for _ in range(flips):
        put(flip(base, rng.randrange(4096, len(base))), ext)
for c in range(240):
    family(mp3s[c % len(mp3s)][:60000 + c * 2000], "mp3", 3, 3, 4)
for c in range(20):
    family(flacs[c % len(flacs)][:1050000 + c * 20000], "flac", 3, 2, 0)
for k in range(200):
    put(mp3s[k % len(mp3s)][:50000 - k * 10], "mp3")
open(os.path.join(root, ".complete"), "w").write("2\n")
PY
fi
echo "tree: $(find "$tree" -type f ! -name .complete | wc -l) files, $(du -sh "$tree" | cut -f1)"
echo "jdupes finds: $(jdupes -r -m "$tree" 2>/dev/null | tail -1)"
VORELANE_BENCH_TREE="$(cd "$tree" && pwd)" "$program" --benchmark_counters_tabular=true
