# SPDX-License-Identifier: GPL-3.0-or-later
"""Pagoro beside the editors users pick instead, measured from outside the processes on the same
10 MB page, under the X server named by DISPLAY: the CPU time that opening the page adds to an
empty start, the peak resident size with the page open, the CPU time of one keystroke at its end
(the idle cost of the same time taken off) and, for a 1 MB page of one line, a keystroke at its
end. CPU time is that of all the process's threads (/proc/PID/task/*/schedstat). Medians of
RUNS (default 3) runs; programs take turns.

Usage: peers.py PAGORO_BINARY RESULT.json
"""

import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

KEYS = 40


def page(path, size, breaks=True):
    row = 0
    parts, length = [], 0
    while length < size:
        piece = f"<tr><td border=1 width=50 height=100>Zelle {row} \xe4\xf6\xfc</td></tr>" + ("\r\n" if breaks else "")
        parts.append(piece)
        length += len(piece)
        row += 1
    with open(path, "wb") as f:
        f.write("".join(parts).encode("cp1252"))


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def settle(pid, quiet_ms=3, window=0.6, limit=180):
    """Waits until the process uses less than quiet_ms of CPU per window seconds."""
    deadline = time.monotonic() + limit
    last = cpu_ns(pid)
    while time.monotonic() < deadline:
        time.sleep(window)
        now = cpu_ns(pid)
        if now - last < quiet_ms * 1e6:
            return now
        last = now
    raise RuntimeError("the program did not come to rest")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                         check=True, capture_output=True, text=True).stdout.split()
    return out[0]


class Program:
    def __init__(self, name, command, opens_by_argument, editor_point=None):
        self.name, self.command = name, command
        self.opens_by_argument, self.editor_point = opens_by_argument, editor_point

    def start(self, path=None):
        command = list(self.command) + ([path] if path and self.opens_by_argument else [])
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = window_of(process.pid)
        settle(process.pid)
        if path and not self.opens_by_argument:
            # "Öffnen" is the first tab stop of Pagoro's window; its file dialog takes a typed path.
            xdotool("mousemove", "--window", window, "400", "300")
            xdotool("key", "Tab", "Return")
            settle(process.pid)
            xdotool("type", "--delay", "1", path)
            xdotool("key", "Return")
            settle(process.pid)
        return process, window

    def measure(self, path, empty_cpu):
        process, window = self.start(path)
        pid = process.pid
        try:
            opened = cpu_ns(pid)
            if self.editor_point:
                xdotool("mousemove", "--window", window, *self.editor_point, "click", "1")
            else:
                xdotool("mousemove", "--window", window, "400", "300")
            xdotool("key", "ctrl+End")
            before_idle = settle(pid)
            time.sleep(2)
            idle_per_s = (cpu_ns(pid) - before_idle) / 2
            start, t0 = cpu_ns(pid), time.monotonic()
            xdotool("type", "--delay", "40", "x" * KEYS)
            end = settle(pid)
            spent = time.monotonic() - t0
            key_ms = max(0.0, (end - start - idle_per_s * spent) / KEYS / 1e6)
            return {"open_cpu_ms": (opened - empty_cpu) / 1e6, "peak_mb": peak_mb(pid),
                    "keystroke_ms": key_ms, "idle_cpu_ms_per_s": idle_per_s / 1e6}
        finally:
            os.kill(pid, signal.SIGKILL)
            process.wait()

    def empty_start_cpu(self):
        process, _ = self.start()
        try:
            return cpu_ns(process.pid)
        finally:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def main(args):
    pagoro, out = args
    runs = int(os.environ.get("RUNS", "3"))
    home = tempfile.mkdtemp(prefix="pagoro-peers-")
    big, line = os.path.join(home, "page.html"), os.path.join(home, "line.html")
    page(big, 10_000_000)
    page(line, 1_000_000, breaks=False)
    programs = [
        Program("pagoro", [pagoro], False, ("450", "300")),
        Program("geany", ["geany", "-i", "-m", "-p", "-s", "-c", os.path.join(home, "geany")], True),
    ]
    results = {p.name: {} for p in programs}
    for _ in range(runs):
        for p in programs:
            empty = p.empty_start_cpu()
            for key, value in p.measure(big, empty).items():
                results[p.name].setdefault(key, []).append(value)
            long_line = p.measure(line, empty)
            results[p.name].setdefault("long_line_keystroke_ms", []).append(long_line["keystroke_ms"])
            results[p.name].setdefault("long_line_idle_cpu_ms_per_s", []).append(long_line["idle_cpu_ms_per_s"])
    medians = {name: {k: statistics.median(v) for k, v in r.items()} for name, r in results.items()}
    with open(out, "w") as f:
        json.dump({"peers": medians}, f, indent=1)
    print(f"{'10 MB page, from outside':28}" + "".join(f"{p.name:>12}" for p in programs))
    for key in ["open_cpu_ms", "peak_mb", "keystroke_ms", "idle_cpu_ms_per_s", "long_line_keystroke_ms",
                "long_line_idle_cpu_ms_per_s"]:
        print(f"{key:28}" + "".join(f"{medians[p.name][key]:12.1f}" for p in programs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
