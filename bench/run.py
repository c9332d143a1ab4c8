#!/usr/bin/env python3
"""Benchmarks of the razized program beside its literal build and the physical floor.

Idle CPU, key latency, writes per screen, animation timing, start-up, memory, a hostile caller,
the server's idle nodes and `razized check` on a list of silent boards.

Run it through `make bench`, or by hand:

    python3 bench/run.py --real build/razized --literal build-literal/razized \
        --peer build/bench/bench_echo_peer --out docs/performance.md

Only the Python standard library is used. The door runs on a loopback TCP socket (--socket),
driven as a caller would drive it; figures come from the client's clock and from /proc.
"""

import argparse
import fcntl
import os
import platform
import pty
import re
import resource
import select
import selectors
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

RIGHT = b"\x1b[C"
LEFT = b"\x1b[D"
DOWN = b"\x1b[B"
UP = b"\x1b[A"
ENTER = b"\r"
MENU_TEXT = b"C0NTiNU"
CREDITS_TEXT = b"KAT4L0GiX by !QUiLLFOX!"
WIPE_FRAME = re.compile(rb"\x1b\[(\d+);1H\x1b\[K")
WIPE_MS, WIPE_STEP_MS, WIPE_FRAMES = 1150, 50, 23
CREDITS_TIMES_MS = [100, 100, 300, 100, 100]
BOARDS = 40
# Bursts the door itself makes, split only by its own delays and waits: a page turn is one (the
# page, the bar, the highlight), a picker move one, and the info screen 64: Enter's answer with
# the first fade-in pass, 39 more passes 100 ms apart, after the key 23 wipe rows 50 ms apart,
# then the page, the bar and the highlight.
PAGE_TURN_BURSTS, PICKER_MOVE_BURSTS, INFO_SCREEN_BURSTS = 1, 1, 64


def now_ns():
    return time.monotonic_ns()


def ms(ns):
    return ns / 1e6


# ---------------------------------------------------------------------------------------------
# The demo data: a list of boards long enough for page turns.


def write_board_list(directory):
    lines = []
    for i in range(1, BOARDS + 1):
        fields = [
            f"Bench Board {i:02d}",
            str(i % 9 + 1),
            f"555-01{i:02d}",
            "33600",
            f"Sysop {i}",
            "Bench City",
            f"bbs{i}.example",
            "telnet",
            f"Board {i} of the benchmark list, for paging",
            "Open to new callers every day",
        ]
        lines.extend(fields)
    with open(os.path.join(directory, "RAZIZED.DAT"), "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("ascii"))


# ---------------------------------------------------------------------------------------------
# /proc readings.


def cpu_ns(pid):
    """CPU time (ns) and number of times scheduled, over every thread of pid."""
    total, runs = 0, 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                fields = f.read().split()
            total += int(fields[0])
            runs += int(fields[2])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total, runs


def write_syscalls(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    return 0


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return 0


def children_of(pid):
    out = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out.extend(int(c) for c in f.read().split())
        except FileNotFoundError:
            pass
    return out


def process_tree(pid):
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        try:
            todo.extend(children_of(p))
        except FileNotFoundError:
            pass
    return tree


# ---------------------------------------------------------------------------------------------
# A caller on a loopback socket, read on this thread so that every timestamp is taken right
# after the read that brought the bytes.


class Wire:
    def __init__(self, sock):
        self.sock = sock
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.data = bytearray()
        self.chunks = []  # (time ns, offset in data, length)
        self.closed = False

    def send(self, data):
        t = now_ns()
        self.sock.sendall(data)
        return t

    def read_once(self, timeout_s):
        """One read, waiting up to timeout_s; returns the bytes' arrival time or None."""
        if self.closed:
            return None
        self.sock.settimeout(max(timeout_s, 0.0))
        try:
            got = self.sock.recv(65536)
        except (socket.timeout, BlockingIOError):
            return None
        except (ConnectionResetError, OSError):
            self.closed = True
            return None
        return self.arrived(got)

    def arrived(self, got):
        """Keeps what one read brought; returns its arrival time, None once the line closed."""
        t = now_ns()
        if not got:
            self.closed = True
            return None
        self.chunks.append((t, len(self.data), len(got)))
        self.data += got
        return t

    def read_until(self, done, timeout_s):
        end = now_ns() + int(timeout_s * 1e9)
        while not done():
            left = (end - now_ns()) / 1e9
            if left <= 0 or self.closed:
                return False
            self.read_once(left)
        return True

    def settle(self, quiet_ms, max_ms=10000):
        """Reads until nothing has come for quiet_ms."""
        end = now_ns() + max_ms * 1_000_000
        while now_ns() < end and not self.closed:
            if self.read_once(quiet_ms / 1000) is None:
                return True
        return False

    def chunk_at(self, offset):
        for i, (_, start, length) in enumerate(self.chunks):
            if start <= offset < start + length:
                return i
        return None

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Child:
    """A program started with one end of a fresh loopback connection as its --socket."""

    def __init__(self, argv_for_fd, log_path=None, nodelay=False):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
        listener.close()
        if nodelay:  # as a BBS that turned Nagle's algorithm off would hand the socket over
            server.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        fd = server.fileno()
        err = open(log_path + ".stderr", "wb") if log_path else subprocess.DEVNULL
        self.started = now_ns()
        self.proc = subprocess.Popen(argv_for_fd(fd), pass_fds=[fd], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=err)
        server.close()
        if log_path:
            err.close()
        self.wire = Wire(client)
        self.pid = self.proc.pid

    def first_byte_ms(self, timeout_s=10):
        if not self.wire.read_until(lambda: len(self.wire.data) > 0, timeout_s):
            raise RuntimeError("no output within %ds" % timeout_s)
        return ms(self.wire.chunks[0][0] - self.started)

    def stop(self):
        self.wire.close()
        if self.proc.poll() is None:
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.proc.send_signal(signal.SIGTERM)
                try:
                    self.proc.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()


class PtyWire(Wire):
    """The caller's side of a pty, read on this thread like a socket's Wire."""

    def __init__(self, fd):
        self.fd = fd
        self.data = bytearray()
        self.chunks = []
        self.closed = False

    def send(self, data):
        t = now_ns()
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]
        return t

    def read_once(self, timeout_s):
        if self.closed:
            return None
        ready, _, _ = select.select([self.fd], [], [], max(timeout_s, 0.0))
        if not ready:
            return None
        try:
            got = os.read(self.fd, 65536)
        except OSError:  # EIO: the door's side is closed
            got = b""
        return self.arrived(got)

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
        self.closed = True


class PtyChild(Child):
    """A door on a pty, under --stdio, as a BBS that gives its doors a terminal starts it."""

    def __init__(self, argv, log_path=None):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        err = open(log_path + ".stderr", "wb") if log_path else subprocess.DEVNULL
        self.started = now_ns()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=err,
                                     start_new_session=True)
        os.close(slave)
        if log_path:
            err.close()
        self.wire = PtyWire(master)
        self.pid = self.proc.pid


def door_argv(binary, data_dir, log_path):
    return lambda fd: [binary, "--socket", str(fd), "--data", data_dir, "--charset", "cp437",
                       "--log", log_path]


def stdio_argv(binary, data_dir, log_path):
    return [binary, "--stdio", "--data", data_dir, "--charset", "cp437", "--log", log_path]


# ---------------------------------------------------------------------------------------------
# Measurements.


def percentile(values, p):
    values = sorted(values)
    if not values:
        return float("nan")
    k = (len(values) - 1) * p / 100
    lo, hi = int(k), min(int(k) + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def wait_menu(door):
    w = door.wire
    if not w.read_until(lambda: MENU_TEXT in w.data, 15):
        raise RuntimeError("the menu bar never came")
    w.settle(400)


def measure_idle(pids, seconds):
    """CPU share of one core and wake-ups per second of each pid over the same window."""
    start = {pid: cpu_ns(pid) for pid in pids}
    t0 = now_ns()
    time.sleep(seconds)
    t1 = now_ns()
    out = {}
    for pid in pids:
        c1, r1 = cpu_ns(pid)
        c0, r0 = start[pid]
        out[pid] = (100.0 * (c1 - c0) / (t1 - t0), (r1 - r0) / ((t1 - t0) / 1e9))
    return out


AFTER_KEY_S = 2.0
AFTER_KEY_SAMPLES = 6


def measure_after_key(wire, pid, keys, samples=AFTER_KEY_SAMPLES):
    """CPU time of pid, in ms per second, over the two seconds after each key: from the moment
    its answer has come whole (the key's own work left out) to two seconds after it was sent."""
    out = []
    for i in range(samples):
        key = keys[i % len(keys)]
        mark = len(wire.data)
        t_send = wire.send(key)
        if not wire.read_until(lambda: len(wire.data) > mark, 2):
            raise RuntimeError("no answer to key %d" % i)
        wire.settle(20)
        c0, _ = cpu_ns(pid)
        t0 = now_ns()
        time.sleep(max(0.0, (t_send + int(AFTER_KEY_S * 1e9) - t0) / 1e9))
        c1, _ = cpu_ns(pid)
        t1 = now_ns()
        out.append(ms(c1 - c0) / ((t1 - t0) / 1e9))
    return out


def measure_latency(wire, keys, count, calibrate=6):
    """Time from sending each key to the first and to the last byte of its answer, in ms."""
    expected = {}
    for i in range(calibrate):
        key = keys[i % len(keys)]
        mark = len(wire.data)
        wire.send(key)
        wire.read_until(lambda: len(wire.data) > mark, 2)
        wire.settle(150)
        expected[key] = len(wire.data) - mark
    if any(n == 0 for n in expected.values()):
        raise RuntimeError("a key got no answer")
    samples, whole = [], []
    for i in range(count):
        key = keys[(calibrate + i) % len(keys)]
        mark = len(wire.data)
        t_send = wire.send(key)
        if not wire.read_until(lambda: len(wire.data) > mark, 2):
            raise RuntimeError("no answer to key %d" % i)
        first = next(t for t, start, n in reversed(wire.chunks) if start <= mark < start + n)
        samples.append(ms(first - t_send))
        if not wire.read_until(lambda: len(wire.data) - mark >= expected[key], 2):
            raise RuntimeError("short answer to key %d" % i)
        last = wire.chunks[wire.chunk_at(mark + expected[key] - 1)][0]
        whole.append(ms(last - t_send))
    return samples, whole


def bursts(wire, start_offset, gap_ms=35):
    """Groups of output separated by at least gap_ms, from start_offset on. The door's own
    delays are 50 ms or more; anything closer together is one burst."""
    times = [t for t, start, n in wire.chunks if start + n > start_offset]
    groups, last = 0, None
    for t in times:
        if last is None or t - last >= gap_ms * 1_000_000:
            groups += 1
        last = t
    return groups


def frame_times(wire, start_offset, pattern):
    """(arrival ns, chunk index, offset) of each match of pattern at or after start_offset."""
    frames = []
    data = bytes(wire.data)
    for m in pattern.finditer(data, start_offset):
        i = wire.chunk_at(m.start())
        frames.append((wire.chunks[i][0], i, m.start(), m))
    return frames


def first_chunk_after(wire, offset):
    for t, start, n in wire.chunks:
        if start >= offset:
            return t
    return None


def animation_figures(frames, end_time, nominal_gaps_ms):
    """Total time, worst gap error (%), frames merged into their neighbour."""
    if len(frames) != len(nominal_gaps_ms):
        raise RuntimeError("saw %d frames, expected %d" % (len(frames), len(nominal_gaps_ms)))
    starts = [f[0] for f in frames] + [end_time]
    gaps = [ms(b - a) for a, b in zip(starts, starts[1:])]
    worst = max(abs(g - n) / n * 100 for g, n in zip(gaps, nominal_gaps_ms))
    merged = sum(1 for a, b in zip(frames, frames[1:]) if a[1] == b[1])
    return ms(end_time - starts[0]), worst, merged, gaps


def wipe_figures(wire, from_offset):
    """The bottom-up wipe after from_offset: rows 23 up to 1, then the next output."""
    frames = [f for f in frame_times(wire, from_offset, WIPE_FRAME)]
    # The wipe is the run of frames for rows 23, 22, ... 1.
    for i in range(len(frames)):
        rows = [int(f[3].group(1)) for f in frames[i:i + WIPE_FRAMES]]
        if rows == list(range(23, 0, -1)):
            run = frames[i:i + WIPE_FRAMES]
            end = first_chunk_after(wire, run[-1][3].end())
            if end is None:
                raise RuntimeError("nothing came after the wipe")
            return animation_figures(run, end, [WIPE_STEP_MS] * WIPE_FRAMES)
    raise RuntimeError("no whole wipe in the output")


def credits_figures(wire, from_offset):
    pattern = re.compile(re.escape(CREDITS_TEXT))
    frames = frame_times(wire, from_offset, pattern)
    if not frames:
        raise RuntimeError("no credits in the output")
    end = first_chunk_after(wire, frames[-1][3].end())
    if end is None:
        raise RuntimeError("nothing came after the credits")
    return animation_figures(frames, end, CREDITS_TIMES_MS)


class DoorRun:
    """One build's figures from two visits: idle and latency on a socket, the screens (their
    writes, bursts and animations) on a pty. A door sends to a socket with send(2), which
    /proc/PID/io does not count; on a pty each of its writes is a write(2) that it counts."""

    def __init__(self, name, binary, data_dir, work):
        self.name = name
        self.binary = binary
        self.data_dir = data_dir
        self.log = os.path.join(work, name + ".log")
        self.screens_log = os.path.join(work, name + "-screens.log")
        self.figures = {}
        self.errors = {}

    def start(self):
        self.door = Child(door_argv(self.binary, self.data_dir, self.log), self.log)
        self.figures["first_byte_ms"] = self.door.first_byte_ms()
        wait_menu(self.door)
        self.figures["menu_ms"] = ms(self.door.wire.chunks[-1][0] - self.door.started)
        self.screens = PtyChild(stdio_argv(self.binary, self.data_dir, self.screens_log),
                                self.screens_log)
        wait_menu(self.screens)

    def phase(self, name, action):
        try:
            action()
        except Exception as e:  # a failed phase is reported, the others still run
            self.errors[name] = str(e)
            print(f"  {self.name}: {name} failed: {e}", file=sys.stderr)

    def after_key(self):
        # Right opens the picker, left closes it: an even number of keys ends on the menu's
        # first item, where the latency run begins.
        self.figures["after_key"] = measure_after_key(self.door.wire, self.door.pid, [RIGHT, LEFT])

    def latency(self, keys):
        first, whole = measure_latency(self.door.wire, [RIGHT, LEFT], keys)
        self.figures["latency"] = first
        self.figures["latency_whole"] = whole

    def writes(self, fn):
        """Runs fn and returns (write syscalls, bytes received, bursts) over it."""
        w = self.screens.wire
        mark = len(w.data)
        c0 = write_syscalls(self.screens.pid)
        log = self.screens_log
        log0 = os.path.getsize(log) if os.path.exists(log) else 0
        fn()
        c1 = write_syscalls(self.screens.pid)
        log1 = os.path.getsize(log) if os.path.exists(log) else 0
        if log1 != log0:
            self.figures.setdefault("log_writes_during_screens", 0)
            self.figures["log_writes_during_screens"] += 1
        return c1 - c0, len(w.data) - mark, bursts(w, mark)

    def page_redraws(self, count=10):
        w = self.screens.wire
        # Menu item 1 -> the info picker on board 1, then down to board 15.
        w.send(RIGHT)
        w.settle(150)
        moves = []
        for _ in range(14):
            moves.append(self.writes(lambda: (w.send(DOWN), w.settle(100))))
        self.figures["row_move"] = moves
        redraws = []
        for _ in range(count):
            for key in (DOWN, UP):  # board 15 -> 16 turns to page 1; back up turns to page 0
                redraws.append(self.writes(lambda: (w.send(key), w.settle(150))))
        self.figures["page_redraw"] = redraws

    def info_screen(self):
        w = self.screens.wire
        state = {}

        def visit():
            w.send(ENTER)  # the info screen of board 15
            w.settle(700, 15000)  # the fields fade in; then the door waits for a key
            state["key_at"] = len(w.data)
            w.send(b" ")
            w.settle(700, 15000)  # the wipe, the page again, the picker on board 15

        self.figures["info"] = self.writes(visit)
        self.figures["wipe_info"] = wipe_figures(w, state["key_at"])
        self.figures["vmhwm_kib"] = status_kib(self.screens.pid, "VmHWM")

    def exit_door(self):
        w = self.screens.wire
        w.send(LEFT)  # out of the picker, item 1
        w.settle(200)
        mark = len(w.data)
        w.send(ENTER)
        w.read_until(lambda: w.closed, 10)
        self.figures["wipe_exit"] = wipe_figures(w, mark)
        self.figures["credits"] = credits_figures(w, mark)
        try:
            self.figures["exit_code"] = self.screens.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.errors["exit"] = "the door did not end after the credits"

    def stop(self):
        self.door.stop()
        self.screens.stop()


def nodelay_latency(binary, data_dir, work, keys):
    """Key latency again, on a socket handed over with TCP_NODELAY already set."""
    log = os.path.join(work, "nodelay.log")
    door = Child(door_argv(binary, data_dir, log), log, nodelay=True)
    try:
        door.first_byte_ms()
        wait_menu(door)
        return measure_latency(door.wire, [RIGHT, LEFT], keys)
    finally:
        door.stop()


def startup_samples(argv_for_fd, runs, log=None):
    out = []
    for _ in range(runs):
        child = Child(argv_for_fd, log)
        try:
            out.append(child.first_byte_ms())
        finally:
            child.stop()
    return out


def floor_figures(peer, keys):
    fig = {}
    fig["startup"] = startup_samples(lambda fd: [peer, str(fd)], 5)
    child = Child(lambda fd: [peer, str(fd)])
    try:
        child.first_byte_ms()
        fig["latency"], fig["latency_whole"] = measure_latency(child.wire, [RIGHT, LEFT], keys,
                                                               calibrate=2)
        fig["vmhwm_kib"] = status_kib(child.pid, "VmHWM")
    finally:
        child.stop()
    return fig


# ---------------------------------------------------------------------------------------------
# A call through the gateway: key to echo through the door beside a direct connection to the same
# loopback board.

GATEWAY_BOARD_HOST = "127.0.0.2"
GATEWAY_GREETING = b"Welcome to the echo board\r\n"


class EchoBoard:
    """A raw board on GATEWAY_BOARD_HOST that greets each caller and echoes every byte at once."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind((GATEWAY_BOARD_HOST, 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.stopped = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopped:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.echo, args=(conn,), daemon=True).start()

    def echo(self, conn):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with conn:
            conn.sendall(GATEWAY_GREETING)
            while True:
                try:
                    got = conn.recv(65536)
                except OSError:
                    return
                if not got:
                    return
                conn.sendall(got)

    def close(self):
        self.stopped = True
        self.listener.close()


def gateway_latency(binary, work, keys):
    """Key-to-echo latency in ms: (through a call from the info screen, direct to the board)."""
    board = EchoBoard()
    try:
        direct = Wire(socket.create_connection((GATEWAY_BOARD_HOST, board.port)))
        try:
            direct.read_until(lambda: GATEWAY_GREETING in direct.data, 5)
            direct_ms, _ = measure_latency(direct, [b"x", b"y"], keys, calibrate=2)
        finally:
            direct.close()
        data_dir = os.path.join(work, "gateway")
        os.makedirs(data_dir, exist_ok=True)
        fields = ["Echo BBS", "1", f"raw://{GATEWAY_BOARD_HOST}:{board.port}", "33600", "Echo",
                  "Sysop", "Here", "24h", "", ""]
        with open(os.path.join(data_dir, "RAZIZED.DAT"), "wb") as f:
            f.write(("\n".join(fields) + "\n").encode("ascii"))
        log = os.path.join(work, "gateway.log")
        argv = lambda fd: door_argv(binary, data_dir, log)(fd) + ["--gateway", "--allow-private"]
        door = Child(argv, log)
        try:
            w = door.wire
            wait_menu(door)
            w.send(RIGHT)
            w.settle(150)
            w.send(ENTER)
            if not w.read_until(lambda: b"call this board" in w.data, 15):
                raise RuntimeError("the call was never offered")
            w.send(b"C")
            if not w.read_until(lambda: GATEWAY_GREETING in w.data, 15):
                raise RuntimeError("the call never connected")
            w.settle(200)
            through_ms, _ = measure_latency(w, [b"x", b"y"], keys, calibrate=2)
            w.send(b"\x1d")
        finally:
            door.stop()
        return through_ms, direct_ms
    finally:
        board.close()


# ---------------------------------------------------------------------------------------------
# A hostile caller: a flood of bytes while the info screen fades in, then a hang-up.


def hostile_caller(binary, data_dir, work, megabytes):
    """Peak memory of a door sent `megabytes` MiB during its info screen, and how long the door
    lives after the caller hangs up."""
    log = os.path.join(work, f"hostile-{os.path.basename(os.path.dirname(binary))}.log")
    door = Child(door_argv(binary, data_dir, log), log)
    try:
        door.first_byte_ms()
        wait_menu(door)
        w = door.wire
        w.send(RIGHT)
        w.settle(150)
        w.send(ENTER)  # the info screen: its fields fade in for four seconds
        w.read_until(lambda: b"Bench City" in w.data, 5)
        chunk = b"x" * (1 << 20)
        w.sock.settimeout(None)
        t_flood = now_ns()
        for _ in range(megabytes):
            w.sock.sendall(chunk)
        flood_s = (now_ns() - t_flood) / 1e9
        peak = status_kib(door.pid, "VmHWM")
        t_hang = now_ns()
        w.close()
        deadline = t_hang + 120 * 1_000_000_000
        while door.proc.poll() is None and now_ns() < deadline:
            time.sleep(0.0005)
        gone = door.proc.poll() is not None
        return {"vmhwm_kib": peak, "life_ms": ms(now_ns() - t_hang) if gone else None,
                "exit": door.proc.poll(), "mib_per_s": megabytes / flood_s}
    finally:
        door.stop()


# ---------------------------------------------------------------------------------------------
# The server's idle nodes.


def serve_supported(binary):
    try:
        r = subprocess.run([binary, "serve", "--help"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)
        return r.returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def measure_server(binary, data_dir, work, nodes, idle_s):
    """Total CPU (% of one core) and memory of a server with `nodes` callers idle at the menu."""
    log = os.path.join(work, f"serve-{os.path.basename(os.path.dirname(binary))}-{nodes}.log")
    port = free_port()
    # Every caller here comes from 127.0.0.1: no limit per address.
    server = subprocess.Popen(
        [binary, "serve", "--port", str(port), "--max-nodes", str(nodes), "--max-per-address",
         "0", "--data", data_dir, "--charset", "cp437", "--log", log],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wires = []
    try:
        deadline = time.time() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline or server.poll() is not None:
                    raise RuntimeError("the server did not listen")
                time.sleep(0.05)
        # The probe connection above took a node for a moment: wait until the server says it is
        # gone, so that every node is free for the callers.
        deadline = time.time() + 10
        while time.time() < deadline:
            with open(log, "rb") as f:
                if b" gone after " in f.read():
                    break
            time.sleep(0.05)
        sel = selectors.DefaultSelector()
        for _ in range(nodes):
            s = socket.create_connection(("127.0.0.1", port))
            s.setblocking(False)
            w = Wire(s)
            wires.append(w)
            sel.register(s, selectors.EVENT_READ, w)
        ready = set()
        deadline = time.time() + 60 + nodes / 10
        while len(ready) < nodes and time.time() < deadline:
            for key, _ in sel.select(timeout=0.5):
                w = key.data
                try:
                    got = w.sock.recv(65536)
                except BlockingIOError:
                    continue
                if not got:
                    raise RuntimeError("a node closed its connection")
                w.data += got
                if MENU_TEXT in w.data:
                    ready.add(id(w))
        if len(ready) < nodes:
            raise RuntimeError("only %d of %d nodes reached the menu" % (len(ready), nodes))
        # A door left alone settles after two seconds: measure the nodes as they idle from then on.
        time.sleep(3.0)
        pids = process_tree(server.pid)
        if len(pids) < nodes + 1:
            raise RuntimeError("found %d processes for %d nodes" % (len(pids), nodes))
        before = {p: cpu_ns(p)[0] for p in pids}
        t0 = now_ns()
        time.sleep(idle_s)
        t1 = now_ns()
        total = sum(cpu_ns(p)[0] - before[p] for p in pids)
        rss = sum(status_kib(p, "VmRSS") for p in pids)
        pss = {p: pss_kib(p) for p in pids}
        node_pss = [v for p, v in pss.items() if p != server.pid]
        return {"cpu_pct": 100.0 * total / (t1 - t0), "rss_kib": rss,
                "pss_kib": sum(pss.values()), "pss_node_kib": sum(node_pss) / len(node_pss),
                "pss_server_kib": pss[server.pid], "processes": len(pids)}
    finally:
        for w in wires:
            w.close()
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=15)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


# ---------------------------------------------------------------------------------------------
# `razized check` on a list of boards that accept and never send a byte.


class SilentBoards:
    """Listening sockets on 127.0.0.1 to 127.0.0.N, served by one thread: every connection is
    accepted and held, silent, until the checker closes it. Counts the most open at once."""

    def __init__(self, count):
        self.listeners = []
        for i in range(1, count + 1):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((f"127.0.0.{i}", 0))
            s.listen(16)
            s.setblocking(False)
            self.listeners.append(s)
        self.open = 0
        self.peak = 0
        self.stop_r, self.stop_w = os.pipe()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def addresses(self):
        return ["%s:%d" % s.getsockname() for s in self.listeners]

    def serve(self):
        sel = selectors.DefaultSelector()
        for s in self.listeners:
            sel.register(s, selectors.EVENT_READ, "listener")
        sel.register(self.stop_r, selectors.EVENT_READ, "stop")
        while True:
            events = sel.select()
            # Departures before arrivals, so that a close and the next connect are not counted
            # as two open at once.
            events.sort(key=lambda e: e[0].data == "listener")
            for key, _ in events:
                if key.data == "stop":
                    return
                if key.data == "listener":
                    try:
                        conn, _ = key.fileobj.accept()
                    except BlockingIOError:
                        continue
                    conn.setblocking(False)
                    sel.register(conn, selectors.EVENT_READ, "client")
                    self.open += 1
                    self.peak = max(self.peak, self.open)
                else:
                    try:
                        got = key.fileobj.recv(4096)
                    except (BlockingIOError, InterruptedError):
                        continue
                    except OSError:
                        got = b""
                    if not got:
                        sel.unregister(key.fileobj)
                        key.fileobj.close()
                        self.open -= 1

    def close(self):
        os.write(self.stop_w, b"x")
        self.thread.join(5)
        for s in self.listeners:
            s.close()
        os.close(self.stop_r)
        os.close(self.stop_w)


def measure_check(binary, work, boards, jobs, timeout_s):
    """Wall time, CPU time and peak memory of one `razized check` over silent boards."""
    data = os.path.join(work, "check")
    os.makedirs(data, exist_ok=True)
    servers = SilentBoards(boards)
    try:
        lines = []
        for i, address in enumerate(servers.addresses(), 1):
            lines += [f"Silent Board {i}", "1", address, "33600", "Bench", "Sysop", "Loopback",
                      "24h", "accepts and never answers", ""]
        with open(os.path.join(data, "RAZIZED.DAT"), "w") as f:
            f.write("\n".join(lines) + "\n")
        t0 = now_ns()
        proc = subprocess.Popen([binary, "check", "--data", data, "--jobs", str(jobs), "--timeout",
                                 str(timeout_s), "--allow-private"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        out, err = proc.communicate(timeout=600)
        t1 = now_ns()
        silent = sum(1 for line in out.decode("utf-8", "replace").splitlines()
                     if line.split("\t")[1:2] == ["accepted but silent"])
        if proc.returncode != 0 or silent != boards:
            raise RuntimeError(f"exit {proc.returncode}, {silent} of {boards} boards silent: "
                               f"{err.decode('utf-8', 'replace').strip()}")
        return {"seconds": (t1 - t0) / 1e9, "peak_open": servers.peak}
    finally:
        servers.close()


def check_cpu_ms(binary, work, boards, jobs, timeout_s):
    """The run of measure_check, with its CPU time (user + system) from the child's rusage."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    figures = measure_check(binary, work, boards, jobs, timeout_s)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    figures["cpu_ms"] = ((after.ru_utime - before.ru_utime) +
                         (after.ru_stime - before.ru_stime)) * 1000
    return figures


# ---------------------------------------------------------------------------------------------
# The report.


def fmt(value, pattern="{:.2f}"):
    if value is None:
        return "—"
    if isinstance(value, str):
        return value
    return pattern.format(value)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, real, literal, floor, goal, met):
        self.rows.append([measure, real, literal, floor, goal,
                          "" if met is None else ("met" if met else "MISSED")])

    def markdown(self):
        head = ["Measure", "razized", "literal build", "floor", "goal", ""]
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        for r in self.rows:
            lines.append("| " + " | ".join(r) + " |")
        return "\n".join(lines)

    def text(self):
        head = ["Measure", "razized", "literal", "floor", "goal", ""]
        rows = [head] + self.rows
        widths = [max(len(r[i]) for r in rows) for i in range(len(head))]
        return "\n".join("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows)


def add_after_key_row(t, r, l):
    rk, lk = r.get("after_key"), l.get("after_key")
    rkv = statistics.median(rk) if rk else None
    t.add(f"CPU in the {AFTER_KEY_S:.0f} s after a key, median of {AFTER_KEY_SAMPLES} keys "
          "(ms per second)", fmt(rkv, "{:.3f}"), fmt(lk and statistics.median(lk), "{:.0f}"),
          "0", "<= 1", rkv is not None and rkv <= 1)


def build_table(real, literal, floor, servers, idle_s, keys, hostile, check=None):
    t = Table()
    r, l = real.figures, literal.figures

    def idle(fig):
        return fig.get("idle")

    ri, li = idle(r), idle(l)
    t.add(f"Idle CPU at the menu, {idle_s:.0f} s (% of one core)",
          fmt(ri and ri[0], "{:.4f}"), fmt(li and li[0], "{:.2f}"), "0", "< 0.05",
          ri is not None and ri[0] < 0.05)
    t.add("Wake-ups per second while idle", fmt(ri and ri[1], "{:.0f}"),
          fmt(li and li[1], "{:.0f}"), "0", "", None)
    add_after_key_row(t, r, l)

    def lat(fig, p, key="latency"):
        s = fig.get(key)
        return percentile(s, p) if s else None

    for p in (50, 99):
        rv = lat(r, p)
        t.add(f"Key to first byte of answer, p{p} of {keys} keys (ms)", fmt(rv, "{:.3f}"),
              fmt(lat(l, p), "{:.3f}"), fmt(lat(floor, p), "{:.3f}"),
              "< 2" if p == 99 else "", (rv is not None and rv < 2) if p == 99 else None)
    for p in (50, 99):
        rv = lat(r, p, "latency_whole")
        t.add(f"Key to last byte of answer, p{p} (ms)", fmt(rv, "{:.3f}"),
              fmt(lat(l, p, "latency_whole"), "{:.3f}"),
              fmt(lat(floor, p, "latency_whole"), "{:.3f}"), "", None)
    nd = r.get("nodelay")
    if nd:
        t.add(f"Same, socket handed over with TCP_NODELAY: last byte p99 of {len(nd[1])} (ms)",
              fmt(percentile(nd[1], 99), "{:.3f}"), "", "", "", None)

    def med(fig, key, i):
        v = fig.get(key)
        return statistics.median(x[i] for x in v) if v else None

    rw = med(r, "page_redraw", 0)
    t.add("Writes per list-page redraw (median of 20)", fmt(rw, "{:.0f}"),
          fmt(med(l, "page_redraw", 0), "{:.0f}"), f"{PAGE_TURN_BURSTS} (bursts)", "1 per burst",
          rw is not None and rw <= PAGE_TURN_BURSTS)
    t.add("Bytes per list-page redraw (median)", fmt(med(r, "page_redraw", 1), "{:.0f}"),
          fmt(med(l, "page_redraw", 1), "{:.0f}"), "", "", None)
    mw = med(r, "row_move", 0)
    t.add("Writes per picker move (median of 14)", fmt(mw, "{:.0f}"),
          fmt(med(l, "row_move", 0), "{:.0f}"), f"{PICKER_MOVE_BURSTS} (bursts)", "1 per burst",
          mw is not None and mw <= PICKER_MOVE_BURSTS)
    ri_ = r.get("info")
    li_ = l.get("info")
    t.add("Writes per info screen (fade-in, key, wipe, page)", fmt(ri_ and ri_[0], "{:.0f}"),
          fmt(li_ and li_[0], "{:.0f}"), f"{INFO_SCREEN_BURSTS} (bursts)", "1 per burst",
          ri_ is not None and ri_[0] <= INFO_SCREEN_BURSTS)
    t.add("Bytes per info screen", fmt(ri_ and ri_[1], "{:.0f}"), fmt(li_ and li_[1], "{:.0f}"),
          "", "", None)

    for key, label, nominal in (("wipe_info", "Wipe after the info screen", WIPE_MS),
                                ("wipe_exit", "Wipe at the end", WIPE_MS),
                                ("credits", "Credits", sum(CREDITS_TIMES_MS))):
        rv, lv = r.get(key), l.get(key)
        t.add(f"{label}: total (ms)", fmt(rv and rv[0], "{:.1f}"), fmt(lv and lv[0], "{:.1f}"),
              f"{nominal}", "within 2%", rv is not None and abs(rv[0] - nominal) <= nominal * 0.02)
        t.add(f"{label}: worst frame gap off by (%)", fmt(rv and rv[1], "{:.1f}"),
              fmt(lv and lv[1], "{:.1f}"), "0", "within 2%", rv is not None and rv[1] <= 2)
        t.add(f"{label}: frames merged into the next", fmt(rv and rv[2], "{:d}"),
              fmt(lv and lv[2], "{:d}"), "0", "0", rv is not None and rv[2] == 0)

    def st(fig):
        s = fig.get("startup")
        return statistics.median(s) if s else None

    t.add("Start-up to first byte, median of 5 (ms)", fmt(st(r), "{:.1f}"), fmt(st(l), "{:.1f}"),
          fmt(st(floor), "{:.1f}"), "", None)
    t.add("Start-up to the menu bar, list of 40 boards (ms)", fmt(r.get("menu_ms"), "{:.0f}"),
          fmt(l.get("menu_ms"), "{:.0f}"), "3000 (flash-in)", "", None)
    t.add("Peak memory of one node, VmHWM (KiB)", fmt(r.get("vmhwm_kib"), "{:d}"),
          fmt(l.get("vmhwm_kib"), "{:d}"), fmt(floor.get("vmhwm_kib"), "{:d}"), "", None)

    mb = hostile.get("megabytes")
    rh, lh = hostile.get("real"), hostile.get("literal")

    def hostile_value(h, key, pattern):
        if isinstance(h, dict):
            return fmt(h.get(key), pattern)
        return h if h is not None else "not run"

    if mb:
        t.add(f"Hostile caller, {mb} MiB sent during an info screen: peak memory, VmHWM (KiB)",
              hostile_value(rh, "vmhwm_kib", "{:d}"), hostile_value(lh, "vmhwm_kib", "{:d}"),
              fmt(floor.get("vmhwm_kib"), "{:d}"), "bounded", None)
        life = rh.get("life_ms") if isinstance(rh, dict) else None
        t.add("Hostile caller: the node's life after the caller hangs up (ms)",
              hostile_value(rh, "life_ms", "{:.1f}"), hostile_value(lh, "life_ms", "{:.1f}"), "0",
              "< 1000", life is not None and life < 1000)

    for nodes, (rs, ls) in servers.items():
        def cpu(s):
            return s["cpu_pct"] if isinstance(s, dict) else s

        def mem(s):
            return s["pss_kib"] / 1024 if isinstance(s, dict) else s

        def per_node(s):
            return s["pss_node_kib"] if isinstance(s, dict) else s

        lit_cpu = cpu(ls) if ls is not None else None
        at_scale = nodes >= 1024
        real_cpu = cpu(rs) if isinstance(rs, dict) else None
        real_node = per_node(rs) if isinstance(rs, dict) else None
        t.add(f"Server, {nodes} idle nodes: total CPU (% of one core)",
              fmt(cpu(rs), "{:.4f}") if rs is not None else "—",
              fmt(lit_cpu, "{:.1f}") if lit_cpu is not None else "not run", "0",
              "< 0.05" if at_scale else "",
              (real_cpu is not None and real_cpu < 0.05) if at_scale else None)
        t.add(f"Server, {nodes} idle nodes: memory, sum of PSS (MiB)",
              fmt(mem(rs), "{:.1f}") if rs is not None else "—",
              fmt(mem(ls), "{:.1f}") if ls is not None else "not run", "", "", None)
        t.add(f"Server, {nodes} idle nodes: PSS per node (KiB)",
              fmt(per_node(rs), "{:.0f}") if rs is not None else "—",
              fmt(per_node(ls), "{:.0f}") if ls is not None else "not run", "",
              "< 200" if at_scale else "",
              (real_node is not None and real_node < 200) if at_scale else None)

    gw = r.get("gateway")
    if gw:
        for p in (50, 99):
            t.add(f"Gateway: key to echo through a call, p{p} of {len(gw[0])} keys (ms; floor: "
                  "the same board direct)", fmt(percentile(gw[0], p), "{:.3f}"), "",
                  fmt(percentile(gw[1], p), "{:.3f}"), "", None)

    if check is not None:
        n, jobs, timeout_s = check["boards"], check["jobs"], check["timeout_s"]
        floor_s = -(-n // jobs) * timeout_s  # every round of jobs waits out the whole answer time
        label = f"Check: {n} silent boards, --jobs {jobs}, --timeout {timeout_s:g}"
        if "error" in check:
            t.add(f"{label} (s)", "failed", "", "", "", False)
        else:
            t.add(f"{label} (s)", fmt(check["seconds"], "{:.2f}"), "",
                  f"{floor_s:g} ({-(-n // jobs)} rounds)", "", None)
            t.add(f"{label}: most boards connected at once", fmt(check["peak_open"], "{:d}"), "",
                  f"{jobs}", f"<= {jobs}", check["peak_open"] <= jobs)
            t.add(f"{label}: CPU time (ms)", fmt(check["cpu_ms"], "{:.0f}"), "", "", "", None)
    return t


def findings(real):
    """Plain-language readings of the figures that miss a goal or show a stall."""
    out = []
    r = real.figures
    idle = r.get("idle")
    if idle and idle[0] >= 0.05 and idle[1] > 0:
        per_wake_us = idle[0] / 100 * 1e6 / idle[1]
        out.append(f"Idle: the door wakes {idle[1]:.0f} times a second at the menu, about "
                   f"{per_wake_us:.0f} µs each; the CPU share follows the number of wake-ups.")
    first, whole = r.get("latency"), r.get("latency_whole")
    if first and whole and percentile(whole, 99) > 5 and percentile(first, 99) < 2:
        out.append("Latency: the first byte of every answer comes at once, but the right key's "
                   "answer comes in two parts (the bar, then the picker's highlight) and the "
                   f"second trails by up to {percentile(whole, 99):.0f} ms: the host waits a "
                   "poll quantum on the first empty poll after the bar, before the door draws "
                   "the highlight.")
    nd = r.get("nodelay")
    if nd and whole and percentile(whole, 99) > 1.5 * percentile(nd[1], 99) + 2:
        out.append("With TCP_NODELAY on the socket the last byte's p99 drops from "
                   f"{percentile(whole, 99):.0f} to {percentile(nd[1], 99):.0f} ms: with "
                   "Nagle's algorithm on, the second part of an answer waits for the caller's "
                   "delayed ACK of the first.")
    return out


def machine_line():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model or platform.processor()}, {os.cpu_count()} cores, Linux {platform.release()}"


DOC_HEAD = """# Performance

How razized behaves on a real machine, measured on the real binary: one door on a loopback
telnet socket (`--socket`) and one on a pty (`--stdio`), driven by a caller script, beside the
same program built with `-DRAZIZED_LITERAL_HOST=ON` (a naive host whose input poll returns at
once and which writes once per print) and, where one exists, the physical floor.

## Rerunning

    make bench                # builds build/ and build-literal/, runs everything (minutes)
    python3 bench/run.py --help

`make bench` writes this file again. The harness needs only Python 3's standard library; it
reads `/proc/PID/schedstat` (CPU time in nanoseconds), `/proc/PID/io` (`syscw`: write system
calls) and `/proc/PID/status` (`VmHWM`) of the door's process.

## What is measured

- Idle CPU: one door waiting at the menu, no key for {idle} s; CPU time of all its threads.
- CPU after a key: the door's CPU time over the two seconds after each of six keys (right and
  left in turn on the menu bar), from the moment the key's answer has come whole, in ms per
  second: what a door costs while a caller types, between the keys.
- Key latency: {keys} keys, right and left in turn on the menu bar (each redraws the bar, the
  right key also opens the picker); the time from the client's send to the first byte of the
  answer. The floor is a process that echoes each byte at once (bench/echo_peer.cpp), over the
  same loopback connection and the same client.
- Writes: write system calls of the door's process per list-page redraw (a page turn in the
  picker), per picker move and per info screen, on a pty (`--stdio`: a door sends to a socket
  with send(2), which `/proc/PID/io` does not count), beside the number of bursts the door makes
  (output between two of its own delays or key waits: 1 per page turn, 1 per picker move, 64 per
  info screen). One write per burst is the floor; a host that waits or writes between two parts
  of one burst shows as more writes than bursts.
- Animations: the arrival time of each frame of the wipe (23 rows, 50 ms apart, 1150 ms) and of
  the credits (100, 100, 300, 100, 100 ms: 700 ms) on the caller's side of the pty. A frame
  merged into the next one arrived in the same read.
- Start-up: from the spawn of the process to the first byte on the socket. The floor is the
  spawn of the echo process to its first byte.
- Memory: VmHWM of one node after the info screen; the floor is the echo process.
- Hostile caller: a door on its socket is sent {hostile} MiB of keys while its info screen fades
  in; its VmHWM once all is sent (what it holds for the door is bounded, the rest is dropped),
  and the time from the caller's hang-up to the end of the process.
- Server: `razized serve` with that many callers idle at the menu (measured from three seconds
  after the last reached it, when every door has settled); CPU of the server and all its nodes
  over {server} s, the sum of their PSS, and the nodes' PSS divided by their number. The
  literal server busy-polls a core per node, so it runs with a few nodes only.
- Gateway: a raw board on 127.0.0.2 that echoes every byte; 300 keys typed to it through a
  call from its info screen (`--gateway --allow-private`, the caller on a loopback socket), the
  time from the send to the echo's first byte. The floor is the same board, called directly
  over the same loopback.
- Check: `razized check --jobs 8 --timeout 1 --allow-private` over a list of boards on as many
  loopback addresses (127.0.0.1 up), each of which accepts and never sends a byte, so every
  check waits out the whole answer time; the wall time from start to exit, the most connections
  open at once on the boards' side, and the check's CPU time. The floor is the rounds of eight
  checks times the answer time.
"""


def write_doc(path, table, notes, when):
    with open(path, "w") as f:
        f.write(DOC_HEAD.replace("{idle}", str(notes["idle_s"])).replace(
            "{server}", str(notes["server_s"])).replace("{keys}", str(notes["keys"])).replace(
            "{hostile}", str(notes["hostile_mib"])))
        f.write("\n## Results\n\n")
        f.write(f"Run of {when} on {machine_line()}.\n\n")
        f.write(table.markdown() + "\n")
        if notes["extra"]:
            f.write("\nReadings of this run:\n\n" + "\n".join("- " + n for n in notes["extra"]) +
                    "\n")


# ---------------------------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--real", required=True, help="the razized binary")
    ap.add_argument("--literal", required=True, help="razized built with RAZIZED_LITERAL_HOST")
    ap.add_argument("--peer", required=True, help="the bench_echo_peer binary")
    ap.add_argument("--out", help="markdown file to write (docs/performance.md)")
    ap.add_argument("--idle-seconds", type=float, default=20)
    ap.add_argument("--keys", type=int, default=1000)
    ap.add_argument("--nodes", default="64,256,1024", help="server node counts, comma-separated")
    ap.add_argument("--hostile-mib", type=int, default=100,
                    help="MiB the hostile caller sends during an info screen (0: skip)")
    ap.add_argument("--server-seconds", type=float, default=10,
                    help="how long the server's idle nodes are measured")
    ap.add_argument("--literal-nodes", type=int, default=4,
                    help="idle nodes of the literal server (each takes a whole core)")
    ap.add_argument("--show-gaps", action="store_true", help="print every animation gap")
    ap.add_argument("--check-boards", type=int, default=100,
                    help="silent loopback boards for `razized check` (0: skip)")
    ap.add_argument("--only", choices=["after-key"],
                    help="measure only this (with the idle CPU before it), print it, write no file")
    args = ap.parse_args()

    # A thousand callers need a thousand sockets on this side too.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = 8192 if hard == resource.RLIM_INFINITY else min(hard, 8192)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))

    work = tempfile.mkdtemp(prefix="razized-bench-")
    data_dir = os.path.join(work, "data")
    os.mkdir(data_dir)
    write_board_list(data_dir)
    notes = {"idle_s": int(args.idle_seconds), "server_s": int(args.server_seconds),
             "keys": args.keys, "hostile_mib": args.hostile_mib, "extra": []}
    when = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())

    floor = {}
    if not args.only:
        print("floor: echo peer", file=sys.stderr)
        floor = floor_figures(args.peer, args.keys)

    runs = [DoorRun("razized", args.real, data_dir, work),
            DoorRun("literal", args.literal, data_dir, work)]
    for run in runs:
        if args.only:
            break
        print(f"{run.name}: start-up", file=sys.stderr)
        run.figures["startup"] = startup_samples(door_argv(run.binary, data_dir, run.log), 5)
    for run in runs:
        run.start()
    print(f"idle: {args.idle_seconds:.0f} s, both builds at once", file=sys.stderr)
    idle = measure_idle([run.door.pid for run in runs], args.idle_seconds)
    for run in runs:
        run.figures["idle"] = idle[run.door.pid]
    for run in runs:
        print(f"{run.name}: CPU after a key", file=sys.stderr)
        run.phase("after key", run.after_key)
    if args.only == "after-key":
        for run in runs:
            run.stop()
        table = Table()
        add_after_key_row(table, runs[0].figures, runs[1].figures)
        print(table.text())
        for run in runs:
            for phase, err in run.errors.items():
                print(f"- {run.name}: {phase} failed: {err}")
        return
    for run in runs:
        print(f"{run.name}: latency, redraws, info screen, exit", file=sys.stderr)
        run.phase("latency", lambda: run.latency(args.keys))
        run.phase("page redraws", run.page_redraws)
        run.phase("info screen", run.info_screen)
        run.phase("exit", run.exit_door)
        run.stop()
        if "log_writes_during_screens" in run.figures:
            notes["extra"].append(f"{run.name}: the log grew during a measured screen; its "
                                  "writes are in the counts.")

    print("razized: latency on a socket with TCP_NODELAY", file=sys.stderr)
    try:
        runs[0].figures["nodelay"] = nodelay_latency(args.real, data_dir, work, 300)
    except Exception as e:
        notes["extra"].append(f"razized: the TCP_NODELAY latency run failed: {e}")

    print("razized: a call through the gateway", file=sys.stderr)
    try:
        runs[0].figures["gateway"] = gateway_latency(args.real, work, 300)
    except Exception as e:
        notes["extra"].append(f"razized: the gateway run failed: {e}")

    hostile = {}
    if args.hostile_mib > 0:
        hostile["megabytes"] = args.hostile_mib
        for key, binary in (("real", args.real), ("literal", args.literal)):
            print(f"{key}: hostile caller, {args.hostile_mib} MiB", file=sys.stderr)
            try:
                hostile[key] = hostile_caller(binary, data_dir, work, args.hostile_mib)
            except Exception as e:
                hostile[key] = "failed: " + str(e)
                notes["extra"].append(f"{key}: the hostile caller run failed: {e}")

    servers = {}
    if serve_supported(args.real):
        for n in [int(x) for x in args.nodes.split(",") if x]:
            print(f"server: {n} idle nodes", file=sys.stderr)
            try:
                rs = measure_server(args.real, data_dir, work, n, args.server_seconds)
            except Exception as e:
                rs = "failed: " + str(e)
            servers[n] = (rs, None)
        if args.literal_nodes > 0 and serve_supported(args.literal):
            n = args.literal_nodes
            print(f"server, literal build: {n} idle nodes", file=sys.stderr)
            try:
                ls = measure_server(args.literal, data_dir, work, n, args.server_seconds)
            except Exception as e:
                ls = "failed: " + str(e)
            rs = servers.get(n, (None, None))[0]
            if rs is None:
                try:
                    rs = measure_server(args.real, data_dir, work, n, args.server_seconds)
                except Exception as e:
                    rs = "failed: " + str(e)
            servers[n] = (rs, ls)
            notes["extra"].append(f"The literal server is measured with {n} nodes only: each of "
                                  "its idle nodes busy-polls a whole core.")
        servers = dict(sorted(servers.items()))
    else:
        notes["extra"].append("`razized serve` is not in this build: no server figures.")

    check = None
    if args.check_boards > 0:
        print(f"check: {args.check_boards} silent boards", file=sys.stderr)
        check = {"boards": args.check_boards, "jobs": 8, "timeout_s": 1}
        try:
            check.update(check_cpu_ms(args.real, work, args.check_boards, 8, 1))
        except Exception as e:
            check["error"] = str(e)
            notes["extra"].append(f"razized check failed: {e}")

    for run in runs:
        for phase, err in run.errors.items():
            notes["extra"].append(f"{run.name}: {phase} failed: {err}")

    if args.show_gaps:
        for run in runs:
            for key in ("wipe_info", "wipe_exit", "credits"):
                v = run.figures.get(key)
                if v:
                    print(run.name, key, " ".join(f"{g:.1f}" for g in v[3]), file=sys.stderr)
    notes["extra"] = findings(runs[0]) + notes["extra"]
    table = build_table(runs[0], runs[1], floor, servers, args.idle_seconds, args.keys, hostile,
                        check)
    print(table.text())
    for n in notes["extra"]:
        print("- " + n)
    if args.out:
        write_doc(args.out, table, notes, when)
        print(f"written: {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
