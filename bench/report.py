# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the medians of Google Benchmark JSON files and the ratios Pagoro is held to.

Usage: report.py [--plot-data FILE] RESULT.json...
"""

import json
import re
import sys

SIZES = [100_000, 1_000_000, 10_000_000, 50_000_000]
FILE_SIZES = [1_000_000, 10_000_000, 50_000_000]
APPENDS = [("<br>", "appendLineBreakTag"), ("<br> after a pause", "appendLineBreakTagAfterAPause"),
           ("<tr>", "appendRowStart"), ("text block", "appendComposedText")]


def mb(size):
    return f"{size / 1e6:g} MB"


def goals():
    """(what, measured, baseline, limit or None for a figure without a goal, value key or
    (measured key, baseline key))."""
    rows = []
    for label, name in APPENDS:
        # The page editor inserts only the tail; the buffer reads the page once (after a pause, when
        # the editor holds no bytes beside its widget, that reading converts it) and scans it for
        # lone line breaks where its line-break rule applies.
        limit = {"appendLineBreakTag": 0.005, "appendLineBreakTagAfterAPause": 0.01}.get(name, 1 / 20)
        rows.append((f"append {label} at 10 MB", f"{name}/10000000", "setPlainTextOfQt/10000000", limit, "ms"))
    # Growth from 10 to 50 MB, where a memory copy no longer fits in any cache, against the growth
    # of one memory copy. A cost that grows like one copy keeps this near 1; the limit leaves room
    # for the machine's noise.
    for label, name in APPENDS:
        rows.append((f"append {label} growth 10->50 MB", ("growth", name), "copyInMemory", 1.5, "ms"))
    rows.append(("keep a changed page of 10 MB", "keepChangedPage/10000000", "setPlainTextOfQt/10000000", 1 / 20, "ms"))
    for size in FILE_SIZES:
        rows.append((f"open {mb(size)} (with first paint)", f"loadDocument/{size}", f"setPlainTextOfQt/{size}",
                     1.3 if size < 10_000_000 else 0.3, "ms"))
    # Absolute goals: no baseline, the limit in ms.
    rows.append(("keystroke at the end of 10 MB", "keystrokeAtTheEnd/10000000", None, 2, "cpu_ms"))
    rows.append(("keystroke in the middle of 10 MB", "keystrokeInTheMiddle/10000000", None, 2, "cpu_ms"))
    rows.append(("keystroke in a 1 MB line", "keystrokeInALongLine/1000000", None, 50, "cpu_ms"))
    rows.append(("idle CPU per s, 1 MB line", "idleWithALongLine/1000000", None, 10, "idle_cpu_ms"))
    for size in FILE_SIZES:
        rows.append((f"save {mb(size)} vs cp+fsync", f"saveDocument/{size}", f"copyFileWithCpAndFsync/{size}", 3, "ms"))
        rows.append((f"save {mb(size)} vs cp alone", f"saveDocument/{size}", f"copyFileWithCp/{size}", None, "ms"))
    rows.append(("start-up to idle window", "startUpAgainstMinimalQt", "startUpAgainstMinimalQt", 1.5,
                 ("pagoro_ms", "minimal_ms")))
    rows.append(("peak memory, 10 MB loaded", "holdingTenMegabytesInPagoro", "holdingTenMegabytesInMinimalQt", 0.55, "peak_rss_mb"))
    # Against Geany on the same page, from outside both processes (bench/peers.py).
    for what, key, limit in [("open 10 MB", "open_cpu_ms", 0.75), ("peak memory 10 MB", "peak_mb", 0.85),
                             ("keystroke at 10 MB", "keystroke_ms", 1), ("keystroke, whole cost", "whole_keystroke_ms", 0.5),
                             ("idle after a busy folder", "idle_ms_per_s", 1),
                             ("1 MB minified line", "minified_keystroke_ms", 0.75),
                             ("1 MB line of cells", "cells_keystroke_ms", 0.75)]:
        rows.append((f"{what} vs Geany", ("peer", "pagoro"), ("peer", "geany"), limit, key))
    rows.append(("peak after typing vs before", ("peer", "pagoro"), ("peer", "pagoro"), 1.05,
                 ("peak_after_edit_mb", "peak_mb")))
    rows.append(("start-up vs bare QScintilla", ("peer", "pagoro"), ("peer", "floor"), 1.7, "startup_cpu_ms"))
    # With the accessibility bridge on, against the same program without it and against Geany.
    for what, key in [("open 10 MB", "open_cpu_ms"), ("keystroke, whole cost", "whole_keystroke_ms")]:
        rows.append((f"a11y: {what} vs without", ("peer-a11y", "pagoro"), ("peer", "pagoro"), 2, key))
    rows.append(("a11y: keystroke vs Geany", ("peer-a11y", "pagoro"), ("peer-a11y", "geany"), 1, "keystroke_ms"))
    # The same in one process each way (bench_accessible), where the bridge's own part shows.
    for what, name in [("open 10 MB", "openPage/10000000"), ("<br> at 10 MB", "appendLineBreakTag/10000000"),
                       ("key at 10 MB", "keystrokeAtTheEnd/10000000"),
                       ("key, 1 MB cells", "keystrokeInALineOfCells/1000000")]:
        rows.append((f"bridge on/off: {what}", name.replace("/", "WithBridge/", 1),
                     name.replace("/", "WithoutBridge/", 1), 2, "cpu_ms"))
    # A long line pasted by Ctrl+V, against the same paste into the bare Qt widget.
    rows.append(("paste a 5 MB line into a field", "pasteIntoField/5000000/0", "pasteIntoBareQLineEdit/5000000/0", 2, "ms"))
    rows.append(("peak memory, 5 MB line in a field", "pasteIntoField/5000000/0", "pasteIntoField/5000000/0", 3,
                 ("peak_mb", "text_mb")))
    rows.append(("busy CPU per s after that paste", "pasteIntoField/5000000/0", None, 10, "busy_cpu_ms"))
    rows.append(("paste a 1 MB line into a field", "pasteIntoField/1000000/0", "pasteIntoBareQLineEdit/1000000/0", 2, "ms"))
    rows.append(("peak memory, 1 MB line in a field", "pasteIntoField/1000000/0", "pasteIntoField/1000000/0", 3,
                 ("peak_mb", "text_mb")))
    for lines, what in [(0, "one line"), (1, "lines")]:
        rows.append((f"paste 10 MB ({what}) into the page", f"pasteIntoPageEditor/10000000/{lines}",
                     f"pasteIntoBareQsciScintilla/10000000/{lines}", 1.5, "ms"))
    rows.append(("find a word near the end of 10 MB", "findNearTheEnd/10000000",
                 "searchInTargetOfScintilla/10000000", 2, "ms"))
    rows.append(("picture folder, 10,000 files", "readFolderOfChooser", "entryListOfQt", 2, "ms"))
    # "Seite prüfen": the whole check in its child process against a plain Tidy parse, measured
    # in turn in the same run (medians of the pairs).
    for label, size in [("20 KB", 20000), ("10 MB", 10000000)]:
        rows.append((f"check a {label} page vs Tidy alone", f"checkAgainstTidyAlone/{size}",
                     f"checkAgainstTidyAlone/{size}", 1.3, ("check_ms", "tidy_ms")))
    rows.append(("check a 20 KB page, result", "checkAgainstTidyAlone/20000", None, 100, "check_ms"))
    # The HTML scanner's visit of every token against Tidy's parse, in turn in the same run.
    rows.append(("scan a 10 MB page vs Tidy's parse", "scanAgainstTidy/10000000",
                 "scanAgainstTidy/10000000", 0.25, ("scan_ms", "tidy_ms")))
    return rows


def medians(paths):
    """{benchmark name: {"ms": median time, counter: median value}}"""
    results, singles = {}, {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                # With one repetition there are no aggregates: the single run stands for itself.
                if b.get("run_type") == "iteration":
                    target = singles
                elif b.get("aggregate_name") == "median":
                    target = results
                else:
                    continue
                name = re.sub(r"/(real_time|manual_time|process_time|iterations:\d+|min_time:[\d.]+)", "", b["run_name"])
                scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
                values = {"ms": b["real_time"] * scale, "cpu_ms": b["cpu_time"] * scale}
                values.update({k: v for k, v in b.items() if k.endswith(("_mb", "_ms"))})
                target[name] = values
    # Medians already, from bench/peers.py.
    for path in paths:
        with open(path) as f:
            data = json.load(f)
            for program, values in data.get("peers", {}).items():
                results[("peer", program)] = values
            for program, values in data.get("medians", {}).get("a11y", {}).items():
                results[("peer-a11y", program)] = values
    return singles | results


def value(results, name, key):
    if isinstance(name, tuple) and name[0] in ("peer", "peer-a11y"):
        return results.get(name, {}).get(key)
    if isinstance(name, tuple):  # ("growth", append benchmark)
        _, append = name
        try:
            return results[f"{append}/50000000"]["ms"] / results[f"{append}/10000000"]["ms"]
        except KeyError:
            return None
    return results.get(name, {}).get(key)


def growth_baseline(results):
    try:
        return results["copyInMemory/50000000"]["ms"] / results["copyInMemory/10000000"]["ms"]
    except KeyError:
        return None


def print_sizes(results):
    names = ["setPlainTextOfQt", "copyInMemory"] + [name for _, name in APPENDS]
    present = [n for n in names if any(f"{n}/{s}" in results for s in SIZES)]
    if not present:
        return
    print(f"{'ms by document size':22}" + "".join(f"{mb(s):>12}" for s in SIZES))
    for name in present:
        cells = [results.get(f"{name}/{s}", {}).get("ms") for s in SIZES]
        print(f"{name:22}" + "".join(f"{c:12.3f}" if c is not None else f"{'-':>12}" for c in cells))
    for name in [n for _, n in APPENDS if n in present]:
        cells = []
        for s in SIZES:
            a, c = results.get(f"{name}/{s}"), results.get(f"copyInMemory/{s}")
            cells.append(a["ms"] / c["ms"] if a and c else None)
        print(f"{name + ' / copy':22}" + "".join(f"{c:12.1f}" if c is not None else f"{'-':>12}" for c in cells))
    print()


def write_plot_data(results, path):
    names = ["setPlainTextOfQt", "copyInMemory"] + [name for _, name in APPENDS]
    with open(path, "w") as f:
        f.write("# bytes " + " ".join(names) + "\n")
        for s in SIZES:
            f.write(f"{s} " + " ".join(f"{results.get(f'{n}/{s}', {}).get('ms', 'NaN')}" for n in names) + "\n")


def main(args):
    plot_data = None
    if args[:1] == ["--plot-data"]:
        plot_data, args = args[1], args[2:]
    results = medians(args)
    print_sizes(results)
    print(f"{'what':34} {'measured':>11} {'baseline':>11} {'ratio':>8} {'limit':>7}  ok")
    failed = False
    for what, measured, baseline, limit, key in goals():
        measured_key, baseline_key = key if isinstance(key, tuple) else (key, key)
        m = value(results, measured, measured_key)
        growth = isinstance(measured, tuple) and measured[0] == "growth"
        if baseline is None:
            b = limit
        else:
            b = growth_baseline(results) if growth else value(results, baseline, baseline_key)
        if m is None or b is None:
            print(f"{what:34} {'not measured':>11}")
            failed = True
            continue
        ratio = m / b
        ok = limit is None or ratio <= limit
        failed |= not ok
        unit = "MB" if measured_key in ("peak_rss_mb", "peak_mb", "peak_after_edit_mb") else ("x" if growth else "ms")
        if baseline is None:  # measured against an absolute limit: the ratio is to the limit
            ok = m <= limit
            failed |= not ok
            print(f"{what:34} {m:9.2f}{unit:>2} {'-':>11} {ratio:8.3f} {limit:>5g}{unit}  {'yes' if ok else 'NO'}")
            continue
        print(f"{what:34} {m:9.2f}{unit:>2} {b:9.2f}{unit:>2} {ratio:8.3f} "
              f"{'-' if limit is None else format(limit, '.3g'):>7}  {'' if limit is None else ('yes' if ok else 'NO')}")
    if plot_data:
        write_plot_data(results, plot_data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
