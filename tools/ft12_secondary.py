"""A scripted IEC 60870-5 FT1.2 secondary station, for tests.

Run with /usr/bin/python3 (standard library only):

    ft12_secondary.py --link PATH     # on a pseudo-terminal of its own
    ft12_secondary.py --tcp           # on a loopback TCP port (behind the simulated modem)

With --link it creates a pseudo-terminal, makes PATH a symlink to its slave
(the device the program opens) and prints "READY <slave path>"; with --tcp it
listens on 127.0.0.1 and prints "READY <port>" (one connection at a time, a
new one replaces the last). It serves until "quit", SIGTERM or the end of
stdin.

On the line it takes fixed frames (10 C A A CS 16) and variable frames
(68 L L 68 C A A data CS 16), each with or without the carriage return that
may follow, checks their checksum and logs them. Bytes that start no frame are
logged as junk. A frame whose checksum or end byte is wrong is logged and not
answered. Every good frame takes the next answer of the script; beyond the
script it gets the default answer of its kind: a link answer for a fixed
frame without FCV, a variable answer of L = 5 for one with FCV, the positive
confirmation for a variable frame.

Answers (each may carry "delay": seconds after the frame):

    {"kind":"link"}                  10 0B A A CS 16
    {"kind":"variable","length":L}   68 L L 68 08 A A (L-3 bytes 00 01 ..) CS 16
    {"kind":"ack"}                   10 00 A A CS 16
    {"kind":"control","control":N}   10 N A A CS 16
    {"kind":"e5"}                    the single character E5
    {"kind":"short","count":N}       the first N bytes of the confirmation
    {"kind":"bytes","hex":"..."}     these bytes
    {"kind":"silent"}                nothing

Control: one JSON line on stdin, one JSON line answered on stdout:

    {"cmd":"script","answers":[...]}  replaces the script (and its position)
    {"cmd":"frames"}                  -> "frames": [{"kind","hex","control","address","data",
                                          "checksum_ok","end_ok","cr","line"}]
                                          line: {"baud","data_bits","parity","stop_bits"} as the
                                          pseudo-terminal was set when the frame came (null on TCP)
    {"cmd":"clear"}                   forgets the frames
    {"cmd":"stall","on":true}         (pseudo-terminal) the program's writes stop going out
    {"cmd":"quit"}

Replies carry "ok": true, or "ok": false with "error". A pseudo-terminal
carries no parity and always 8 data bits, whatever the program asks for; the
rate and the stop bits show.
"""

import argparse
import os
import select
import signal
import socket
import sys
import termios
import time
import tty

import control_line  # beside this script

# How long a frame waits for the carriage return that may follow it.
CR_WAIT_S = 0.1

BAUDS = {getattr(termios, f"B{b}"): b for b in (300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


class CommandError(Exception):
    """A control command that cannot be carried out."""


def checksum(data):
    return sum(data) & 0xFF


def fixed(control, address):
    lo, hi = address & 0xFF, (address >> 8) & 0xFF
    return bytes([0x10, control, lo, hi, checksum([control, lo, hi]), 0x16])


def variable(length, address):
    lo, hi = address & 0xFF, (address >> 8) & 0xFF
    user = bytes([0x08, lo, hi] + [i & 0xFF for i in range(max(0, length - 3))])[:length]
    return bytes([0x68, length, length, 0x68]) + user + bytes([checksum(user), 0x16])


class Secondary:
    def __init__(self, master=None):
        self.master = master  # pseudo-terminal master, or None on TCP
        self.conn = None  # TCP connection
        self.slave_fd = None  # held while stalled
        self.script = []
        self.position = 0
        self.frames = []
        self.buf = bytearray()
        self.cr_due = None  # a frame is complete but for its carriage return
        self.pending = []  # (due time, bytes) for the program
        self.out = bytearray()

    # -- the line ----------------------------------------------------------

    def line_settings(self):
        if self.master is None:
            return None
        attrs = termios.tcgetattr(self.master)  # the slave's, on Linux
        cflag = attrs[2]
        size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
        parity = "N"
        if cflag & termios.PARENB:
            parity = "O" if cflag & termios.PARODD else "E"
        return {
            "baud": BAUDS.get(attrs[4], 0),
            "data_bits": size,
            "parity": parity,
            "stop_bits": 2 if cflag & termios.CSTOPB else 1,
        }

    def received(self, data):
        self.buf += data
        self.parse(time.monotonic())

    def parse(self, now):
        while self.buf:
            if self.cr_due is not None:
                frame = self.cr_due[1]
                if self.buf[0] == 0x0D:
                    del self.buf[0]
                    frame["cr"] = True
                self.finish(frame)
                continue
            start = self.buf[0]
            if start == 0x10:
                if len(self.buf) < 6:
                    return
                raw = bytes(self.buf[:6])
                del self.buf[:6]
                self.frame(raw, "fixed", raw[1:4], now)
            elif start == 0x68:
                if len(self.buf) < 4:
                    return
                length = self.buf[1]
                if self.buf[2] != length or self.buf[3] != 0x68:
                    self.junk(bytes(self.buf[:1]))
                    del self.buf[:1]
                    continue
                if len(self.buf) < length + 6:
                    return
                raw = bytes(self.buf[: length + 6])
                del self.buf[: length + 6]
                self.frame(raw, "variable", raw[4 : 4 + length], now)
            else:
                self.junk(bytes(self.buf[:1]))
                del self.buf[:1]

    def junk(self, data):
        if self.frames and self.frames[-1]["kind"] == "junk":
            self.frames[-1]["hex"] += data.hex()
        else:
            self.frames.append({"kind": "junk", "hex": data.hex()})

    def frame(self, raw, kind, user, now):
        entry = {
            "kind": kind,
            "hex": raw.hex(),
            "control": user[0] if user else -1,
            "address": (user[1] | user[2] << 8) if len(user) >= 3 else -1,
            "data": bytes(user[3:]).hex(),
            "checksum_ok": raw[-2] == checksum(user),
            "end_ok": raw[-1] == 0x16,
            "cr": False,
            "line": self.line_settings(),
        }
        self.cr_due = (now + CR_WAIT_S, entry)
        if self.buf:
            self.parse(now)

    def tick(self, now):
        if self.cr_due is not None and now >= self.cr_due[0]:
            self.finish(self.cr_due[1])

    def finish(self, entry):
        self.cr_due = None
        entry["hex"] += "0d" if entry["cr"] else ""
        self.frames.append(entry)
        if entry["checksum_ok"] and entry["end_ok"]:
            self.answer(entry)

    def answer(self, entry):
        if self.position < len(self.script):
            how = self.script[self.position]
            self.position += 1
        elif entry["kind"] == "variable":
            how = {"kind": "ack"}
        elif entry["control"] & 0x10:
            how = {"kind": "variable", "length": 5}
        else:
            how = {"kind": "link"}
        data = self.answer_bytes(how, entry["address"])
        if data:
            self.pending.append((time.monotonic() + float(how.get("delay", 0)), data))

    @staticmethod
    def answer_bytes(how, address):
        kind = how.get("kind")
        if kind == "link":
            return fixed(0x0B, address)
        if kind == "variable":
            return variable(int(how.get("length", 5)), address)
        if kind == "ack":
            return fixed(0x00, address)
        if kind == "control":
            return fixed(int(how["control"]) & 0xFF, address)
        if kind == "e5":
            return b"\xe5"
        if kind == "short":
            return fixed(0x00, address)[: int(how.get("count", 3))]
        if kind == "bytes":
            return bytes.fromhex(how.get("hex", ""))
        return b""

    def release_due(self, now):
        keep = []
        for due, data in self.pending:
            if due <= now:
                self.out += data
            else:
                keep.append((due, data))
        self.pending = keep

    def flush_out(self):
        while self.out:
            try:
                if self.master is not None:
                    n = os.write(self.master, self.out)
                elif self.conn is not None:
                    n = self.conn.send(self.out)
                else:
                    self.out.clear()
                    return
            except BlockingIOError:
                return
            except OSError:
                self.out.clear()
                return
            del self.out[:n]

    def stall(self, on, slave_path):
        if self.master is None:
            raise CommandError("only a pseudo-terminal can stall")
        if on and self.slave_fd is None:
            self.slave_fd = os.open(slave_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            termios.tcflow(self.slave_fd, termios.TCOOFF)
        elif not on and self.slave_fd is not None:
            termios.tcflow(self.slave_fd, termios.TCOON)
            os.close(self.slave_fd)
            self.slave_fd = None

    # -- control -----------------------------------------------------------

    def control(self, request, slave_path):
        cmd = request.get("cmd")
        if cmd == "script":
            answers = request.get("answers")
            if not isinstance(answers, list) or not all(isinstance(a, dict) for a in answers):
                raise CommandError("answers must be a list of objects")
            self.script = answers
            self.position = 0
            return {}
        if cmd == "frames":
            return {"frames": list(self.frames)}
        if cmd == "clear":
            self.frames.clear()
            return {}
        if cmd == "stall":
            self.stall(bool(request.get("on", True)), slave_path)
            return {}
        raise CommandError(f"unknown command: {cmd!r}")


def handle_control_line(sec, line, slave_path):
    """Answers one control line; returns False on quit."""
    return control_line.handle(
        line,
        lambda request: sec.control(request, slave_path),
        (ValueError, KeyError, TypeError, CommandError),
        (OSError,),
    )


def serve(sec, stdin_fd, listener, slave_path):
    stdin_buf = bytearray()
    while True:
        now = time.monotonic()
        sec.tick(now)
        sec.release_due(now)
        sec.flush_out()
        poller = select.poll()
        poller.register(stdin_fd, select.POLLIN)
        line_fd = sec.master if sec.master is not None else (sec.conn.fileno() if sec.conn else None)
        if line_fd is not None:
            poller.register(line_fd, select.POLLIN | (select.POLLOUT if sec.out else 0))
        if listener is not None:
            poller.register(listener.fileno(), select.POLLIN)
        waits = [due - now for due, _ in sec.pending]
        if sec.cr_due is not None:
            waits.append(sec.cr_due[0] - now)
        timeout_ms = max(0, int(min(waits) * 1000) + 1) if waits else 200
        for fd, events in poller.poll(timeout_ms):
            if fd == stdin_fd:
                data = os.read(stdin_fd, 4096)
                if not data:
                    return
                stdin_buf += data
                while b"\n" in stdin_buf:
                    line, _, rest = bytes(stdin_buf).partition(b"\n")
                    stdin_buf[:] = rest
                    if not handle_control_line(sec, line.decode("utf-8", "replace"), slave_path):
                        return
            elif listener is not None and fd == listener.fileno():
                conn, _ = listener.accept()
                conn.setblocking(False)
                if sec.conn is not None:
                    sec.conn.close()
                sec.conn = conn
                sec.buf.clear()
            elif fd == line_fd and events & (select.POLLIN | select.POLLHUP | select.POLLERR):
                read_line(sec)


def read_line(sec):
    try:
        if sec.master is not None:
            data = os.read(sec.master, 4096)
        else:
            data = sec.conn.recv(4096)
            if not data:
                sec.conn.close()
                sec.conn = None
                return
    except (BlockingIOError, InterruptedError):
        return
    except OSError:
        # The program has its end closed (a pseudo-terminal reports it at
        # every poll while nothing holds the slave): look again a little later.
        if sec.conn is not None:
            sec.conn.close()
            sec.conn = None
        time.sleep(0.01)
        return
    sec.received(data)


def publish(link, target):
    tmp = f"{link}.tmp{os.getpid()}"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, link)


def main():
    parser = argparse.ArgumentParser(description="Scripted FT1.2 secondary station.")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--link", help="symlink to create to the pseudo-terminal")
    group.add_argument("--tcp", action="store_true", help="listen on a loopback TCP port")
    args = parser.parse_args()

    def on_term(_signum, _frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, on_term)
    listener = None
    slave_path = None
    slave = None
    if args.tcp:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        sec = Secondary()
        print(f"READY {listener.getsockname()[1]}", flush=True)
    else:
        master, slave = os.openpty()
        tty.setraw(slave)
        slave_path = os.ttyname(slave)
        os.set_blocking(master, False)
        publish(os.path.abspath(args.link), slave_path)
        # The slave stays open here: the line keeps its settings between the
        # program's calls, and the master never sees a hang-up.
        sec = Secondary(master)
        print(f"READY {slave_path}", flush=True)
    try:
        serve(sec, sys.stdin.fileno(), listener, slave_path)
    finally:
        if listener is not None:
            listener.close()
        if args.link:
            try:
                link = os.path.abspath(args.link)
                if os.readlink(link) == slave_path:
                    os.unlink(link)
            except OSError:
                pass


if __name__ == "__main__":
    main()
