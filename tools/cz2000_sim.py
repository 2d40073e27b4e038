"""A simulated CZ2000 pulse counter at 2400 baud on a pseudo-terminal, for tests.

Run with /usr/bin/python3 (standard library only):

    cz2000_sim.py --link PATH

It creates a pseudo-terminal, makes PATH a symlink to its slave (the device
the program opens), prints "READY <slave path>" and serves until "quit",
SIGTERM or the end of stdin.

On the line a command is STX, its text in the counter's digit form (0 to 9,
":" to "?" for A to F), four check digits (CRC-16 0x1021 from 0 over the
text, 0x30 plus each nibble, most significant first) and EOT. Every command
is logged with its text turned back into hexadecimal letters, whether its
check digits hold, and the line's rate and stop bits as it came. A command
whose check digits do not hold is not answered. Answers go out paced at line
speed (10 bits a character) and end with EOT:

    FB<access code>     the log-in answer: STX "?;0000" <field> <check digits>
                        (the field is characters 7 to 11); none for another code
    FD<page><field>     STX, the page's prefix, then its records; none for
                        another field
    FC, FF, FE          no answer

A record is 32 characters: the reading in 9 digits, a blank, the counter
number in 8 digits, a blank, 9 zeros, and the check digits of those 28.

Control: one JSON line on stdin, one JSON line answered on stdout:

    {"cmd":"access_code","code":"2QPV7K519"}
    {"cmd":"login","field":"12345"}
    {"cmd":"pages","pages":{"0":{"start":true,"prefix":"","records":[{"counter":7,"reading":1234,"bad_crc":false}]}}}
        replaces every page; a page not named answers STX alone; "start": false
        leaves STX out (the page then begins with its prefix or first record)
    {"cmd":"fault","kind":"none"}
        none; silent (nothing is answered); tiny (every answer is STX and 3
        characters); five (STX and 4 characters); short_login (the log-in
        answer is 10 characters)
    {"cmd":"log"}        -> "commands": [{"command","raw","crc_ok","baud","stop_bits"}]
    {"cmd":"clear_log"}
    {"cmd":"quit"}

Replies carry "ok": true, or "ok": false with "error".
"""

import argparse
import binascii
import os
import select
import signal
import sys
import termios
import time
import tty

import control_line  # beside this script

STX = 0x02
EOT = 0x04
CHARS_PER_S = 2400 / 10
CHUNK = 24

BAUDS = {getattr(termios, f"B{b}"): b for b in (300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


class CommandError(Exception):
    """A control command that cannot be carried out."""


def to_digits(text):
    """Hexadecimal letters to the counter's digit form."""
    return "".join(chr(ord(c) - 7) if "A" <= c <= "F" else c for c in text.upper())


def from_digits(text):
    return "".join(chr(ord(c) + 7) if ":" <= c <= "?" else c for c in text)


def check_digits(text):
    crc = binascii.crc_hqx(text.encode("latin-1"), 0)
    return "".join(chr(0x30 | (crc >> shift) & 0xF) for shift in (12, 8, 4, 0))


def record(counter, reading, bad_crc=False):
    body = f"{reading:09d} {counter:08d} {'0' * 9}"[:28]
    digits = check_digits(to_digits(body))
    if bad_crc:
        digits = digits[:3] + chr(0x30 | ((ord(digits[3]) & 0xF) ^ 1))
    return body + digits


class Counter:
    def __init__(self, master):
        self.master = master
        self.access_code = "2QPV7K519"
        self.field = "12345"
        self.pages = {}
        self.fault = "none"
        self.commands = []
        self.buf = bytearray()
        self.in_frame = False
        self.pending = []  # (due time, bytes)
        self.out = bytearray()

    def line_settings(self):
        attrs = termios.tcgetattr(self.master)  # the slave's, on Linux
        return BAUDS.get(attrs[4], 0), 2 if attrs[2] & termios.CSTOPB else 1

    def received(self, data):
        for b in data:
            if b == STX:
                self.buf.clear()
                self.in_frame = True
            elif b == EOT and self.in_frame:
                self.in_frame = False
                self.command(bytes(self.buf).decode("latin-1"))
            elif self.in_frame:
                self.buf.append(b)

    def command(self, raw):
        text, digits = raw[:-4], raw[-4:]
        ok = len(raw) >= 4 and check_digits(text) == digits
        baud, stop_bits = self.line_settings()
        command = from_digits(text)
        self.commands.append({"command": command, "raw": raw, "crc_ok": ok, "baud": baud, "stop_bits": stop_bits})
        if not ok or self.fault == "silent":
            return
        start = bytes([STX])
        answer = None
        if command.startswith("FB"):
            if command[2:] == self.access_code:
                answer = "?;0000" + self.field
                answer += check_digits(answer)
                if self.fault == "short_login":
                    answer = answer[:9]
        elif command.startswith("FD") and command.endswith(from_digits(self.field)):
            page = self.pages.get(command[2 : len(command) - len(self.field)], {})
            if not page.get("start", True):
                start = b""
            answer = page.get("prefix", "") + "".join(
                record(int(r.get("counter", 0)), int(r.get("reading", 0)), bool(r.get("bad_crc", False)))
                for r in page.get("records", [])
            )
        if answer is None:
            return
        if self.fault in ("tiny", "five"):
            start, answer = bytes([STX]), "abc" if self.fault == "tiny" else "abcd"
        self.paced(start + answer.encode("latin-1") + bytes([EOT]))

    def paced(self, data):
        start = time.monotonic()
        for i in range(0, len(data), CHUNK):
            self.pending.append((start + i / CHARS_PER_S, data[i : i + CHUNK]))

    def release_due(self, now):
        while self.pending and self.pending[0][0] <= now:
            self.out += self.pending.pop(0)[1]

    def flush_out(self):
        while self.out:
            try:
                n = os.write(self.master, self.out)
            except BlockingIOError:
                return
            except OSError:
                self.out.clear()
                return
            del self.out[:n]

    def control(self, request):
        cmd = request.get("cmd")
        if cmd == "access_code":
            self.access_code = str(request["code"])
            return {}
        if cmd == "login":
            field = str(request["field"])
            if len(field) != 5:
                raise CommandError("the log-in field has 5 characters")
            self.field = field
            return {}
        if cmd == "pages":
            pages = request.get("pages")
            if not isinstance(pages, dict):
                raise CommandError("pages must be an object")
            self.pages = pages
            return {}
        if cmd == "fault":
            kind = request.get("kind")
            if kind not in ("none", "silent", "tiny", "five", "short_login"):
                raise CommandError(f"unknown fault: {kind!r}")
            self.fault = kind
            return {}
        if cmd == "log":
            return {"commands": list(self.commands)}
        if cmd == "clear_log":
            self.commands.clear()
            return {}
        raise CommandError(f"unknown command: {cmd!r}")


def handle_control_line(counter, line):
    """Answers one control line; returns False on quit."""
    return control_line.handle(line, counter.control, (ValueError, KeyError, TypeError, CommandError))


def serve(counter, stdin_fd):
    stdin_buf = bytearray()
    while True:
        now = time.monotonic()
        counter.release_due(now)
        counter.flush_out()
        poller = select.poll()
        poller.register(stdin_fd, select.POLLIN)
        poller.register(counter.master, select.POLLIN | (select.POLLOUT if counter.out else 0))
        timeout_ms = max(0, int((counter.pending[0][0] - now) * 1000) + 1) if counter.pending else 200
        for fd, events in poller.poll(timeout_ms):
            if fd == stdin_fd:
                data = os.read(stdin_fd, 4096)
                if not data:
                    return
                stdin_buf += data
                while b"\n" in stdin_buf:
                    line, _, rest = bytes(stdin_buf).partition(b"\n")
                    stdin_buf[:] = rest
                    if not handle_control_line(counter, line.decode("utf-8", "replace")):
                        return
            elif events & select.POLLIN:
                try:
                    counter.received(os.read(counter.master, 4096))
                except (BlockingIOError, InterruptedError):
                    pass


def publish(link, target):
    tmp = f"{link}.tmp{os.getpid()}"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, link)


def main():
    parser = argparse.ArgumentParser(description="Simulated CZ2000 counter on a pseudo-terminal.")
    parser.add_argument("--link", required=True, help="symlink to create to the device")
    args = parser.parse_args()

    def on_term(_signum, _frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, on_term)
    master, slave = os.openpty()
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    os.set_blocking(master, False)
    link = os.path.abspath(args.link)
    publish(link, slave_path)
    # The slave stays open here: the master never sees a hang-up, and the
    # line keeps its settings between the program's openings.
    counter = Counter(master)
    print(f"READY {slave_path}", flush=True)
    try:
        serve(counter, sys.stdin.fileno())
    finally:
        try:
            if os.readlink(link) == slave_path:
                os.unlink(link)
        except OSError:
            pass


if __name__ == "__main__":
    main()
