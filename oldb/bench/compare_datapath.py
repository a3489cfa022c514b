"""The yardsticks of oldb_datapath_bench on the same files: numpy.loadtxt on the bench
CSV, h5py reading a column of the imported project and the same values stored without
any filter, and what each column of the project takes on disk with its filters.

    /usr/bin/python3 oldb/bench/compare_datapath.py [ROWS]

Run after oldb_datapath_bench made the files (OLDB_BENCH_DIR, default /tmp/oldb-bench)."""
import json
import os
import sys
import time

import h5py
import numpy

folder = os.environ.get("OLDB_BENCH_DIR", "/tmp/oldb-bench")
rows = sys.argv[1] if len(sys.argv) > 1 else "5000000"
csv = f"{folder}/model{rows}.csv"
project = f"{folder}/imported{rows}.h5"


def best(f, n):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


size = os.path.getsize(csv)
t = best(lambda: numpy.loadtxt(csv, delimiter=",", skiprows=1), 1)
print(f"numpy.loadtxt: {t:.2f} s, {size / t / 1e6:.0f} MB/s")

with h5py.File(project, "r") as f:
    state = json.loads(f["oldb/state"][()])
    fields = {v["name"]: v["columns"][0]["dataset"] for v in state["models"][0]["variables"]}
    print("column: filters, stored MB / raw MB")
    for name, path in fields.items():
        d = f[path]
        filters = ",".join(k for k in ("shuffle", "compression", "fletcher32") if getattr(d, k))
        raw = d.size * d.dtype.itemsize
        print(f"  {name}: {filters or 'none'}, {d.id.get_storage_size() / 1e6:.1f} / {raw / 1e6:.1f}")
    cu = f[fields["CU"]][:]
    x = f[fields["X"]][:]
    t = best(lambda: f[fields["CU"]][:], 10)
    print(f"h5py reads CU from the project: {cu.nbytes / t / 1e9:.2f} GB/s")

plain = f"{folder}/plain{rows}.h5"
with h5py.File(plain, "w") as f:
    f.create_dataset("cu", data=cu, chunks=(262144,))
    f.create_dataset("cu_contiguous", data=cu)
with h5py.File(plain, "r") as f:
    out = numpy.empty_like(cu)
    for name in ("cu", "cu_contiguous"):
        t = best(lambda: f[name][:], 10)
        print(f"h5py reads {name} without filters: {cu.nbytes / t / 1e9:.2f} GB/s")
        t = best(lambda: f[name].read_direct(out), 10)
        print(f"h5py reads {name} into an existing array: {cu.nbytes / t / 1e9:.2f} GB/s")
