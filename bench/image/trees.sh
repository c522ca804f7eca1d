# The generated trees of the image benchmarks, made once in "$data" (set by the caller):
# small/ (50,000 small files in 2,500 folders), flat/ (100,000 empty files in one folder) and
# large/ (2 GiB in eight files).
generate() {
  if [[ -f "$data/.complete" ]]; then return; fi
  rm -rf "$data"
  mkdir -p "$data/small" "$data/large" "$data/flat"
  echo "bench: generating trees in $data" >&2
  # 50,000 small files (1 to 16 KiB) in 2,500 folders of 20 files, 50 top folders of 50.
  python3 - "$data" <<'PY'
import os, sys, random
root = sys.argv[1]
rnd = random.Random(7)
block = os.urandom(16384)
for top in range(50):
    for sub in range(50):
        folder = os.path.join(root, "small", f"group {top:02d}", f"folder {sub:02d}")
        os.makedirs(folder)
        for i in range(20):
            with open(os.path.join(folder, f"document number {i:02d}.txt"), "wb") as f:
                f.write(block[: rnd.randint(1024, 16384)])
flat = os.path.join(root, "flat", "one folder")
os.makedirs(flat)
for i in range(100000):
    open(os.path.join(flat, f"file {i:06d}.dat"), "wb").close()
PY
  # 2 GiB of large files: eight of 256 MiB.
  for i in 1 2 3 4 5 6 7 8; do
    head -c $((256 << 20)) /dev/urandom > "$data/large/part$i.bin"
  done
  touch "$data/.complete"
}
