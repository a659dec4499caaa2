"""Prints the medians of Google Benchmark JSON files and the ratios Pagoro is held to."""

import json
import sys

# (what, measured, baseline, goal): measured/baseline must not exceed goal.
GOALS = [
    ("append <br> at 10 MB", "appendLineBreakTag/10000000", "setPlainTextOfQt/10000000", 1 / 20),
    ("append <tr> at 10 MB", "appendRowStart/10000000", "setPlainTextOfQt/10000000", 1 / 20),
    ("append text block at 10 MB", "appendStyledText/10000000", "setPlainTextOfQt/10000000", 1 / 20),
    ("load 1 MB", "loadDocument/1000000", "setPlainTextOfQt/1000000", 1.3),
    ("load 10 MB", "loadDocument/10000000", "setPlainTextOfQt/10000000", 1.3),
    ("load 50 MB", "loadDocument/50000000", "setPlainTextOfQt/50000000", 1.3),
]


def medians(paths):
    times = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") == "median":
                    name = b["run_name"].removesuffix("/real_time")
                    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
                    times[name] = b["real_time"] * scale
    return times


def main():
    times = medians(sys.argv[1:])
    print(f"{'benchmark':45} {'median ms':>12}")
    for name, ms in times.items():
        print(f"{name:45} {ms:12.3f}")
    print()
    print(f"{'goal':30} {'ratio':>10} {'limit':>10}  ok")
    failed = False
    for what, measured, baseline, goal in GOALS:
        if measured not in times or baseline not in times:
            continue
        ratio = times[measured] / times[baseline]
        ok = ratio <= goal
        failed |= not ok
        print(f"{what:30} {ratio:10.4f} {goal:10.4f}  {'yes' if ok else 'NO'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
