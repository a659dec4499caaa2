# SPDX-License-Identifier: GPL-3.0-or-later
"""Pagoro beside the editors users pick instead, measured from outside the processes under the X
server named by DISPLAY (no window manager), on pages of realistic HTML (about 60 bytes a line,
umlauts, tags, Windows-1252, CRLF):

  start-up        CPU and peak resident size of an empty start, until the window is idle
  open            CPU from the Enter that accepts the path in the program's own file dialog until
                  the program is idle again (programs without a dialog here: from the command
                  line, the CPU of an empty start taken off)
  peak memory     VmHWM with the 10 MB page open, and again after typing into it
  keystroke       CPU per key of 20 keys typed at the end of the page, the idle cost taken off
  whole keystroke CPU from the first of those keys until the program has been quiet for more than
                  3 s (so including whatever it does after a typing pause), per key
  idle            CPU per second with the page open after its file dialog showed a busy folder
                  (a file is created in it every 100 ms, while the dialog shows it and afterwards);
                  the page is opened from that folder
  long line       CPU per key typed at the end of a 1 MB page of one line, two kinds: a minified
                  page with long text runs, and short table cells "<td>Zelle äöü</td>" repeated
  scaling         open CPU, peak memory and the resident size afterwards for pages of 1, 10, 50 and
                  100 MB (one run each but 10 MB, which is the median of the rounds)

Every axis is also measured with the accessibility bridges on (as for a screen reader's user):
a private D-Bus session with at-spi-bus-launcher, Qt programs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, GTK programs with their ATK bridge on the same bus.

Each program starts once, unmeasured, before the rounds (see warm_up). CPU is the whole process's
CPU clock (all threads, those ended included). Programs take turns
within every round; figures are medians of the rounds (default 3); the load average is noted
before every measurement. Peers: Geany (always), Kate where installed (opened from the command
line); the floor is bench/minimal_editor --scintilla: a bare QScintilla with the HTML lexer.

Usage: peers.py [--quick] [--runs N] [--no-a11y] [--no-scaling] [--plot PNG] [--markdown MD]
                [--sessions page,cells,minified] [--compare NAME=BINARY]...
                [--minimal MINIMAL_EDITOR] PAGORO_BINARY RESULT.json

--compare adds another build of Pagoro (say, before a change) that takes its turn with the others,
shown in a column of its own and never counted as a peer.
"""

import argparse
import ctypes
import json
import os
import platform
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

KEYS = 20
LINE_KEYS = 5
QUIET_MS_PER_S = 30  # a program using less than this is at rest (caret blink, a busy folder)

# ---------------------------------------------------------------------------------------------
# Pages


WORDS = ("Größe Übersicht Straße Bücher Müller Ärzte Öffnungszeiten Grüße schön für über "
         "möglich Veranstaltung Gemeinde Verein Kirche Sommerfest Anmeldung Termine Kontakt "
         "Seite Angebot Preis Uhr Woche heute morgen bitte danke wir Sie Ihre unsere die der das "
         "und oder mit bei von zu im am auf").split()


def sentence(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def realistic_lines(rng):
    """Endless lines of a hand-written page, about 60 bytes each."""
    n = 0
    while True:
        n += 1
        kind = n % 40
        if kind == 0:
            yield f'<h2><a name="abschnitt{n}">{sentence(rng, 3).capitalize()}</a></h2>'
        elif kind < 20:
            yield sentence(rng, rng.randint(6, 9)) + ("<br>" if rng.random() < 0.3 else "")
        elif kind == 20:
            yield '<table border="1" cellpadding="2" width="100%">'
        elif kind < 30:
            yield f"<tr><td>{rng.choice(WORDS)} {n}</td><td><b>{sentence(rng, 3)}</b></td></tr>"
        elif kind == 30:
            yield "</table>"
        elif kind < 36:
            yield f'<li><a href="seite{n % 97}.html">{sentence(rng, 4)}</a> &auml;</li>'
        else:
            yield f'<p><img src="bilder/foto{n}.jpg" width="120" height="80" alt="{rng.choice(WORDS)}"></p>'


def write_page(path, size):
    rng = random.Random(size)
    head = "<html>\r\n<head>\r\n<title>Vereinsseite</title>\r\n</head>\r\n<body>\r\n"
    tail = "</body>\r\n</html>\r\n"
    parts, length = [head], len(head)
    for line in realistic_lines(rng):
        if length >= size - len(tail):
            break
        parts.append(line + "\r\n")
        length += len(line) + 2
    parts.append(tail)
    with open(path, "wb") as f:
        f.write("".join(parts).encode("cp1252"))


def write_minified_line(path, size):
    """A page with its line breaks taken out: long runs of text between few tags."""
    rng = random.Random(1)
    parts, length = ["<html><head><title>Vereinsseite</title></head><body>"], 0
    while length < size:
        piece = (f"<h2>{sentence(rng, 3)}</h2><p>{sentence(rng, rng.randint(60, 200))}</p>"
                 f'<p>{sentence(rng, 40)} <a href="seite.html">{sentence(rng, 2)}</a> {sentence(rng, 80)}</p>')
        parts.append(piece)
        length += len(piece)
    parts.append("</body></html>")
    with open(path, "wb") as f:
        f.write("".join(parts).encode("cp1252"))


def write_cells_line(path, size):
    cell = "<td>Zelle äöü</td>"
    with open(path, "wb") as f:
        f.write((cell * (size // len(cell))).encode("cp1252"))


# ---------------------------------------------------------------------------------------------
# The process seen from outside


def cpu_ns(pid):
    """The process's CPU clock: all its threads, ended ones included."""
    return time.clock_gettime_ns(((~pid) << 3) | 2)  # MAKE_PROCESS_CPUCLOCK(pid, CPUCLOCK_SCHED)


def status_mb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def load():
    return os.getloadavg()[0]


class NoRest(RuntimeError):
    pass


def hold_display():
    """An X server without -noreset (xvfb-run's default) starts afresh when its last client leaves,
    and a program that connects meanwhile fails to start. One connection held for the whole run
    keeps the server up between programs."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("peers.py: no X display (DISPLAY is %r)" % os.environ.get("DISPLAY"))
    return display


def settle(pid, hold=0.75, limit=600):
    """Waits until the process has used less than QUIET_MS_PER_S for `hold` seconds on end.
    Returns (CPU, monotonic time) at the start of that quiet stretch."""
    deadline = time.monotonic() + limit
    step = 0.25
    start_cpu, start_t = cpu_ns(pid), time.monotonic()
    last_cpu, last_t = start_cpu, start_t
    while time.monotonic() < deadline:
        time.sleep(step)
        cpu, t = cpu_ns(pid), time.monotonic()
        if (cpu - last_cpu) / 1e6 > QUIET_MS_PER_S * (t - last_t):
            start_cpu, start_t = cpu, t
        elif t - start_t >= hold:
            return start_cpu, start_t
        last_cpu, last_t = cpu, t
    raise NoRest("the program did not come to rest")


def xdotool(*args, capture=False):
    r = subprocess.run(["xdotool", *args], check=True, capture_output=capture, text=True)
    return r.stdout


def visible_windows(pid):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                       capture_output=True, text=True)
    return r.stdout.split()


def geometry(window):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window, capture=True).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values


def point_at(window, x=None, y=None):
    g = geometry(window)
    xdotool("mousemove", str(g["X"] + (g["WIDTH"] // 2 if x is None else x)),
            str(g["Y"] + (g["HEIGHT"] // 2 if y is None else y)))


def wait_for_new_window(pid, known, limit=60):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        new = [w for w in visible_windows(pid) if w not in known]
        if new:
            return new[-1]
        time.sleep(0.1)
    raise NoRest("no dialog appeared")


class BusyFolder:
    """A folder in which a file is created every 100 ms until stopped."""

    def __init__(self, path):
        self.path, self.stopped, self.thread = path, threading.Event(), None
        os.makedirs(path)

    def start(self):
        def run():
            n = 0
            while not self.stopped.wait(0.1):
                with open(os.path.join(self.path, f"neu{n:05}.html"), "w") as f:
                    f.write("<p>x</p>\n")
                n += 1
        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopped.set()
        if self.thread:
            self.thread.join()


# ---------------------------------------------------------------------------------------------
# Programs


class Program:
    """dialog: "pagoro" (Tab, Enter on "Öffnen", Qt's dialog), "gtk" (Ctrl+O, GTK's chooser) or
    None (the page named on the command line)."""

    def __init__(self, name, command, dialog, editor_point=None):
        self.name, self.command, self.dialog, self.editor_point = name, command, dialog, editor_point

    def start(self, env, path=None, folder=None):
        """path: the page to name on the command line; folder: where the program starts (and
        where Geany's dialog opens)."""
        command = list(self.command) + ([path] if path and not self.dialog else [])
        # What the program says goes to a file that is only read when it shows no window.
        said = tempfile.TemporaryFile()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=said, env=env,
                                   cwd=folder)
        deadline = time.monotonic() + 120
        try:
            while not visible_windows(process.pid):
                if process.poll() is not None or time.monotonic() > deadline:
                    said.seek(0)
                    last = said.read().decode(errors="replace").strip().splitlines()[-4:]
                    raise NoRest(f"{self.name} showed no window (status {process.poll()}: "
                                 + " / ".join(last) + ")")
                time.sleep(0.05)
            window = max(visible_windows(process.pid),
                         key=lambda w: geometry(w)["WIDTH"] * geometry(w)["HEIGHT"])
            settle(process.pid)
        except BaseException:
            kill(process)  # one that never came to rest would run on through the other sessions
            raise
        return process, window

    def open_dialog(self, pid, window):
        known = visible_windows(pid)
        point_at(window, 400, 300)
        if self.dialog == "pagoro":
            xdotool("key", "Tab", "Return")  # "Öffnen" is the window's first tab stop
        else:
            xdotool("key", "ctrl+o")
        dialog = wait_for_new_window(pid, known)
        point_at(dialog)  # without a window manager the keys go to the window under the pointer
        try:
            settle(pid, limit=5)
        except NoRest:
            pass  # a dialog showing a busy folder may not rest

    def enter_path(self, path, folder_shown=False):
        """Types a path into the open dialog. A folder's path ending in "/" makes Qt's dialog show
        the folder. GTK's chooser completes names inline while they are typed, which garbles a
        typed path: Geany is started in the page's folder, where its dialog opens, and gets the
        name alone. folder_shown: the dialog shows the path's folder already."""
        if self.dialog == "gtk":
            if path.endswith("/"):
                return
            xdotool("key", "ctrl+l")
            time.sleep(0.3)
            xdotool("type", "--delay", "40", os.path.basename(path))
            time.sleep(0.3)
            return
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "2", os.path.basename(path) if folder_shown else path)
        if path.endswith("/"):
            xdotool("key", "Return")

    def check_opened(self, window, path):
        # Geany names the open file in its title; a mistyped path leaves the window as it was.
        if self.dialog != "gtk":
            return
        deadline = time.monotonic() + 10
        while os.path.basename(path) not in xdotool("getwindowname", window, capture=True):
            if time.monotonic() > deadline:
                raise NoRest(f"{self.name} did not open {path}")
            time.sleep(0.2)

    def check_typed(self, window):
        # Geany marks a changed file in its title: keys that went elsewhere leave it unmarked.
        if self.dialog == "gtk" and not xdotool("getwindowname", window, capture=True).startswith("*"):
            raise NoRest(f"{self.name} did not get the keys")

    def editor_focus(self, window):
        if self.editor_point:
            point_at(window, *self.editor_point)
            xdotool("click", "1")
        else:
            point_at(window, 400, 300)
        xdotool("key", "ctrl+End")


def kill(process):
    try:
        os.kill(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def warm_up(programs, env, folder):
    """A program's first start in the fresh home fills caches that every later start finds: Mesa
    compiles the shaders of GTK's drawing once (Geany's first start maps 43 MB of LLVM that its
    later ones leave alone), fontconfig writes its cache. Each program starts once, unmeasured, so
    that every round sees the programs as a user does after the first day."""
    for program in programs:
        try:
            process, _ = program.start(env, folder=folder)
            kill(process)
        except NoRest as e:
            print(f"warming up {program.name}: {e}", file=sys.stderr)


def page_session(program, env, page, busy_root, idle_s):
    """Start-up, open through the dialog from a busy folder, peak, idle, keystrokes."""
    r = {"load": load()}
    busy = BusyFolder(busy_root)
    target = os.path.join(busy_root, os.path.basename(page))
    os.link(page, target)
    try:
        process, window = program.start(env, folder=busy_root)
    except BaseException:
        shutil.rmtree(busy.path, ignore_errors=True)  # the next round makes it again
        raise
    pid = process.pid
    try:
        r["startup_cpu_ms"] = cpu_ns(pid) / 1e6
        r["startup_mb"] = status_mb(pid, "VmHWM")
        if program.dialog:
            busy.start()
            program.open_dialog(pid, window)
            program.enter_path(busy_root + "/")
            time.sleep(2)  # the dialog shows the busy folder (and may well not rest while it does)
            program.enter_path(target, folder_shown=True)
            before = cpu_ns(pid)
            xdotool("key", "Return")
            after, _ = settle(pid, hold=1.0)
            r["open_cpu_ms"] = (after - before) / 1e6
            program.check_opened(window, target)
        else:
            kill(process)
            process, window = program.start(env, page)
            pid = process.pid
            r["open_cpu_ms"] = cpu_ns(pid) / 1e6 - r["startup_cpu_ms"]
            busy.start()
        r["peak_mb"] = status_mb(pid, "VmHWM")
        program.editor_focus(window)
        settle(pid, hold=1.0)
        c0, t0 = cpu_ns(pid), time.monotonic()
        time.sleep(idle_s)
        r["idle_ms_per_s"] = (cpu_ns(pid) - c0) / 1e6 / (time.monotonic() - t0)
        busy.stop()  # the keys' cost is measured against a quiet background
        settle(pid, hold=1.0)
        c0, t0 = cpu_ns(pid), time.monotonic()
        time.sleep(3)
        idle = (cpu_ns(pid) - c0) / 1e9 / (time.monotonic() - t0)  # CPU seconds per second
        c0, t0 = cpu_ns(pid), time.monotonic()
        xdotool("type", "--delay", "100", "x" * KEYS)
        time.sleep(0.3)
        c1, t1 = cpu_ns(pid), time.monotonic()
        r["keystroke_ms"] = max(0.0, (c1 - c0 - idle * (t1 - t0) * 1e9) / KEYS / 1e6)
        program.check_typed(window)
        c2, t2 = settle(pid, hold=3.5)
        r["whole_keystroke_ms"] = max(0.0, (c2 - c0 - idle * (t2 - t0) * 1e9) / KEYS / 1e6)
        r["peak_after_edit_mb"] = status_mb(pid, "VmHWM")
        r["rss_after_edit_mb"] = status_mb(pid, "VmRSS")
        return r
    finally:
        kill(process)
        busy.stop()
        shutil.rmtree(busy.path, ignore_errors=True)


def open_by(program, env, pid, window, path):
    if program.dialog:
        program.open_dialog(pid, window)
        program.enter_path(path)
        before = cpu_ns(pid)
        xdotool("key", "Return")
        after, _ = settle(pid, hold=1.0)
        program.check_opened(window, path)
        return (after - before) / 1e6
    return None


def line_session(program, env, path, keys):
    """A keystroke at the end of a page of one line."""
    r = {"load": load()}
    process, window = program.start(env, path if not program.dialog else None, os.path.dirname(path))
    pid = process.pid
    try:
        open_by(program, env, pid, window, path)
        program.editor_focus(window)
        settle(pid, hold=1.0)
        c0, t0 = cpu_ns(pid), time.monotonic()
        time.sleep(2)
        idle = (cpu_ns(pid) - c0) / 1e9 / (time.monotonic() - t0)
        c0, t0 = cpu_ns(pid), time.monotonic()
        xdotool("type", "--delay", "200", "x" * keys)
        c1, t1 = settle(pid, hold=1.0)
        program.check_typed(window)
        r["keystroke_ms"] = max(0.0, (c1 - c0 - idle * (t1 - t0) * 1e9) / keys / 1e6)
        return r
    finally:
        kill(process)


def open_session(program, env, path):
    """Open CPU and peak memory for the scaling plot."""
    r = {"load": load()}
    process, window = program.start(env, folder=os.path.dirname(path))
    pid = process.pid
    try:
        if program.dialog:
            r["open_cpu_ms"] = open_by(program, env, pid, window, path)
        else:
            empty = cpu_ns(pid)
            kill(process)
            process, window = program.start(env, path, os.path.dirname(path))
            pid = process.pid
            r["open_cpu_ms"] = (cpu_ns(pid) - empty) / 1e6
        r["peak_mb"] = status_mb(pid, "VmHWM")
        # The bare QScintilla's peak includes converting the page for setText; what it holds
        # afterwards is the floor a page's memory is held to.
        r["rss_mb"] = status_mb(pid, "VmRSS")
        return r
    finally:
        kill(process)


# ---------------------------------------------------------------------------------------------
# Accessibility bus


class AccessibilityBus:
    """A private D-Bus session with the AT-SPI bus launched in it."""

    def __init__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    def env(self, base):
        env = dict(base)
        env.pop("NO_AT_BRIDGE", None)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        return env

    def close(self):
        for p in (self.launcher, self.daemon):
            p.terminate()
            p.wait()


# ---------------------------------------------------------------------------------------------
# Report

AXES = [
    # (key in results, label, unit, session, field)
    ("open_cpu_ms", "open 10 MB, CPU", "ms", "page", "open_cpu_ms"),
    ("peak_mb", "peak memory, 10 MB open", "MB", "page", "peak_mb"),
    ("peak_after_edit_mb", "peak memory after typing", "MB", "page", "peak_after_edit_mb"),
    ("keystroke_ms", "keystroke at the end", "ms", "page", "keystroke_ms"),
    ("whole_keystroke_ms", "keystroke, whole cost", "ms", "page", "whole_keystroke_ms"),
    ("startup_cpu_ms", "start-up CPU", "ms", "page", "startup_cpu_ms"),
    ("startup_mb", "start-up memory", "MB", "page", "startup_mb"),
    ("idle_ms_per_s", "idle after a busy folder", "ms/s", "page", "idle_ms_per_s"),
    ("minified_keystroke_ms", "keystroke, 1 MB minified line", "ms", "minified", "keystroke_ms"),
    ("cells_keystroke_ms", "keystroke, 1 MB line of cells", "ms", "cells", "keystroke_ms"),
]


def fmt(value, unit):
    if value is None:
        return "–"
    if value >= 100:
        return f"{value:.0f} {unit}"
    if value >= 10:
        return f"{value:.1f} {unit}"
    return f"{value:.2f} {unit}"


def table(medians, names, peers, floor, others=()):
    """Rows of (label, pagoro, [peers and others], best peer, ratio, floor) for both accessibility
    modes."""
    rows = []
    for mode in ("plain", "a11y"):
        if mode not in medians:
            continue
        for key, label, unit, _, _ in AXES:
            m = medians[mode]
            pagoro = m.get("pagoro", {}).get(key)
            if pagoro is None:
                continue
            values = {p: m.get(p, {}).get(key) for p in list(peers) + list(others)}
            known = {p: v for p, v in values.items() if v is not None and p in peers}
            best = min(known, key=known.get) if known else None
            ratio = pagoro / known[best] if best and known[best] > 0 else None
            fl = m.get(floor, {}).get(key) if floor else None
            rows.append((("" if mode == "plain" else "a11y: ") + label, unit, pagoro, values, best, ratio, fl))
    return rows


def print_table(rows, peers, out=sys.stdout, markdown=False):
    if markdown:
        out.write("| axis, 10 MB page | Pagoro | " + " | ".join(names_of(peers)) + " | best peer | ratio | bare QScintilla |\n")
        out.write("|---|" + "---:|" * (len(peers) + 4) + "\n")
        for label, unit, pagoro, values, best, ratio, fl in rows:
            out.write(f"| {label} | {fmt(pagoro, unit)} | " + " | ".join(fmt(values[p], unit) for p in peers)
                      + f" | {names_of([best])[0] if best else '–'} | {'–' if ratio is None else f'{ratio:.2f}'}"
                      + f" | {fmt(fl, unit)} |\n")
        return
    out.write(f"{'axis, 10 MB page':38}{'Pagoro':>11}" + "".join(f"{n:>11}" for n in names_of(peers))
              + f"{'ratio':>7}  {'floor':>10}\n")
    for label, unit, pagoro, values, best, ratio, fl in rows:
        out.write(f"{label + ' (' + unit + ')':38}{pagoro:11.2f}"
                  + "".join(f"{values[p]:11.2f}" if values[p] is not None else f"{'-':>11}" for p in peers)
                  + (f"{ratio:7.2f}" if ratio is not None else f"{'-':>7}")
                  + (f"  {fl:10.2f}" if fl is not None else f"  {'-':>10}") + "\n")


def names_of(keys):
    return [{"pagoro": "Pagoro", "geany": "Geany", "kate": "Kate", "floor": "bare QScintilla"}.get(k, k) for k in keys]


def plot(scaling, path, when):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, (mem, cpu) = plt.subplots(1, 2, figsize=(10, 4))
    for name, points in scaling.items():
        sizes = sorted(points, key=float)
        xs = [float(s) for s in sizes]
        peak = [points[s].get("peak_mb") for s in sizes]
        opened = [points[s].get("open_cpu_ms") for s in sizes]
        label = names_of([name])[0]
        mem.plot(xs, [p if p is not None else float("nan") for p in peak], marker="o", label=label)
        cpu.plot(xs, [o / 1000 if o is not None else float("nan") for o in opened], marker="o", label=label)
    mem.set(xlabel="page size (MB)", ylabel="peak memory (MB)", title="Peak memory with the page open")
    cpu.set(xlabel="page size (MB)", ylabel="CPU (s, logarithmic)", title="Opening the page", yscale="log")
    for ax in (mem, cpu):
        ax.grid(True, alpha=0.3)
        ax.legend()
    fig.suptitle(when, fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=90)


# ---------------------------------------------------------------------------------------------


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pagoro")
    parser.add_argument("result")
    parser.add_argument("--quick", action="store_true",
                        help="one round; no accessibility, no floor, scaling 1 and 10 MB")
    parser.add_argument("--sessions", default="page,cells,minified",
                        help="which of page (10 MB), cells and minified (the 1 MB lines) to measure")
    parser.add_argument("--compare", action="append", default=[], metavar="NAME=BINARY",
                        help="another Pagoro build measured alongside, not counted as a peer")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--no-a11y", action="store_true")
    parser.add_argument("--no-scaling", action="store_true")
    parser.add_argument("--scaling-only", action="store_true", help="only the scaling runs (and the plot)")
    parser.add_argument("--minimal", help="bench/minimal_editor, for the bare QScintilla floor")
    parser.add_argument("--plot", help="PNG of peak memory and open CPU against page size")
    parser.add_argument("--markdown", help="the table as Markdown")
    a = parser.parse_args(argv)
    display = hold_display()  # noqa: F841 (held until the run ends)
    a.pagoro = os.path.abspath(a.pagoro)  # the programs start in the pages' folders
    a.minimal = a.minimal and os.path.abspath(a.minimal)
    runs = 1 if a.quick else a.runs
    modes = ["plain"] + ([] if a.quick or a.no_a11y else ["a11y"])
    sizes = [] if a.no_scaling else ([1] if a.quick else [1, 50, 100])
    idle_s = 5 if a.quick else 10

    home = tempfile.mkdtemp(prefix="pagoro-peers-")
    # GTK's chooser opens in the folder the program started in, not in its recent files.
    os.makedirs(os.path.join(home, ".config", "glib-2.0", "settings"))
    with open(os.path.join(home, ".config", "glib-2.0", "settings", "keyfile"), "w") as f:
        f.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")
    base_env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    GSETTINGS_BACKEND="keyfile", NO_AT_BRIDGE="1", LANG="de_DE.UTF-8")
    base_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    base_env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    pages = {}
    for mb in sorted(set(sizes + [10])):
        # One folder each: names that share a beginning upset the inline completion of GTK's dialog.
        os.makedirs(os.path.join(home, f"{mb}mb"))
        pages[mb] = os.path.join(home, f"{mb}mb", "seite.html")
        write_page(pages[mb], mb * 1_000_000)
    minified, cells = os.path.join(home, "minified.html"), os.path.join(home, "zellen.html")
    write_minified_line(minified, 1_000_000)
    write_cells_line(cells, 1_000_000)

    programs = [
        Program("pagoro", [a.pagoro], "pagoro", (450, 300)),
        Program("geany", ["geany", "-i", "-m", "-p", "-s", "-c", os.path.join(home, "geany")], "gtk", (500, 300)),
    ]
    if shutil.which("kate"):
        programs.append(Program("kate", ["kate", "-n"], None))
    for spec in a.compare:
        name, binary = spec.split("=", 1)
        programs.append(Program(name, [os.path.abspath(binary)], "pagoro", (450, 300)))
    others = [spec.split("=", 1)[0] for spec in a.compare]
    if a.minimal and not a.quick:
        programs.append(Program("floor", [a.minimal, "--scintilla"], None))
    peers = [p.name for p in programs if p.name in ("geany", "kate")]
    floor = "floor" if any(p.name == "floor" for p in programs) else None

    paths = {"page": None, "cells": cells, "minified": minified}
    sessions = [(name, paths[name]) for name in a.sessions.split(",")]
    if a.scaling_only:
        sessions, sizes = [], sorted(set(sizes + [10]))
    raw = {mode: {p.name: {} for p in programs} for mode in modes}
    loads = []
    bus = AccessibilityBus() if "a11y" in modes and sessions else None
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    began = time.monotonic()
    try:
        warm_up(programs, base_env, home)
        for round_ in range(runs):
            for mode in modes:
                env = bus.env(base_env) if mode == "a11y" and bus else base_env
                for session, path in sessions:
                    for p in programs:
                        label = f"round {round_ + 1}, {mode}, {session}, {p.name}"
                        try:
                            if session == "page":
                                r = page_session(p, env, pages[10], os.path.join(home, f"busy-{p.name}"), idle_s)
                            else:
                                r = line_session(p, env, path, 3 if a.quick else LINE_KEYS)
                                r = {"load": r["load"], f"{session}_keystroke_ms": r["keystroke_ms"]}
                        except (NoRest, subprocess.CalledProcessError) as e:
                            print(f"{label}: {e}", file=sys.stderr)
                            continue
                        loads.append(r["load"])
                        print(f"{label}: " + ", ".join(f"{k} {v:.2f}" for k, v in r.items()), file=sys.stderr)
                        for k, v in r.items():
                            if k != "load":
                                raw[mode][p.name].setdefault(k, []).append(v)
        medians = {mode: {name: {k: statistics.median(v) for k, v in r.items()} for name, r in byname.items()}
                   for mode, byname in raw.items()}
        scaling = {p.name: {} for p in programs}
        for name in scaling:
            m = medians["plain"].get(name, {})
            if "open_cpu_ms" in m:
                scaling[name]["10"] = {"open_cpu_ms": m["open_cpu_ms"], "peak_mb": m["peak_mb"]}
        for mb in sizes:
            for p in programs:
                try:
                    r = open_session(p, base_env, pages[mb])
                except NoRest as e:
                    print(f"scaling {mb} MB, {p.name}: {e}", file=sys.stderr)
                    continue
                loads.append(r.pop("load"))
                print(f"scaling {mb} MB, {p.name}: {r}", file=sys.stderr)
                scaling[p.name][str(mb)] = r
    finally:
        if bus:
            bus.close()
        shutil.rmtree(home, ignore_errors=True)

    machine = {
        "when": started,
        "cpus": os.cpu_count(),
        "system": " ".join(platform.uname()[0:3:2]),
        "load_min": min(loads) if loads else None,
        "load_median": statistics.median(loads) if loads else None,
        "load_max": max(loads) if loads else None,
        "runs": runs,
        "quick": a.quick,
        "minutes": round((time.monotonic() - began) / 60, 1),
    }
    versions = {}
    for name, cmd in [("geany", ["geany", "--version"]), ("kate", ["kate", "--version"])]:
        if shutil.which(cmd[0]):
            versions[name] = subprocess.run(cmd, capture_output=True, text=True).stdout.strip().split("\n")[0]
    machine["versions"] = versions
    with open(a.result, "w") as f:
        json.dump({"machine": machine, "peers": medians["plain"], "medians": medians, "raw": raw,
                   "scaling": scaling}, f, indent=1)

    rows = table(medians, [p.name for p in programs], peers, floor, others)
    print(f"{started}, {machine['cpus']} CPUs, load average {machine['load_min']:.1f} to "
          f"{machine['load_max']:.1f} (median {machine['load_median']:.1f}), medians of {runs} "
          f"(scaling: one run each but 10 MB), {machine['minutes']} min; "
          f"ratio = Pagoro / best peer")
    print_table(rows, peers + others)
    if a.markdown:
        with open(a.markdown, "w") as f:
            print_table(rows, peers + others, f, markdown=True)
    if a.plot:
        plot(scaling, a.plot, f"{started}, {machine['cpus']} CPUs, load average {machine['load_median']:.1f}")
        print(f"plot: {a.plot}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
