"""Simulated Hayes modem on a pseudo-terminal, for tests.

Run with /usr/bin/python3 (standard library only):

    modem_sim.py --link PATH

It creates a pseudo-terminal, makes PATH a symlink to its slave (the device
the program opens), prints "READY <slave path>" and serves until "quit",
SIGTERM or the end of stdin.

On the line, in command mode, characters up to a carriage return form a
command (line feeds are ignored, nothing is echoed) and every command is
logged. "ATD..." dials and is answered with the dial result as
"\\r\\n<result>\\r\\n"; any other "AT..." is answered "\\r\\nOK\\r\\n". A
dial result of several lines ("RING\\nCONNECT 9600") is sent line by line;
the last one decides. After CONNECT the modem is on line: bytes are relayed
raw to and from 127.0.0.1:<meter port>, or swallowed when no port is set.
When the program closes the device the call ends (counted as a hang-up when
a call was up) and the modem waits in command mode for the next open.

Control: one JSON line on stdin, one JSON line answered on stdout:

    {"cmd":"dial_result","result":"CONNECT 9600","split":false}
        split: the last line goes in two pieces about 50 ms apart
    {"cmd":"silent","on":true}       answer nothing (commands still logged)
    {"cmd":"meter_port","port":N}    0: no meter
    {"cmd":"echo","on":true}         echo each command line before its answer
    {"cmd":"reply_delay","seconds":S}  answers go out S seconds after the line
    {"cmd":"noise","bytes":N}        N bytes of line noise (NULs among them,
                                     never "O" or "K") before each "OK"
    {"cmd":"answer_lines","n":N}     answer only the next N command lines;
                                     -1: all (the default)
    {"cmd":"say","text":"..."}       these bytes on the line now (latin-1)
    {"cmd":"catch_up"}               reads what the program wrote and puts
                                     on the line every answer due by now
                                     -> "written": the bytes it put there
    {"cmd":"log"}                    -> "commands": [...], and per line
                                        "times": [monotonic seconds] and
                                        "lines": [{"baud":N,"stop_bits":N}],
                                        what the pseudo-terminal showed (it
                                        keeps neither parity nor data bits)
    {"cmd":"clear_log"}
    {"cmd":"state"}                  -> "connected": bool, "hangups": N
    {"cmd":"quit"}

Replies carry "ok": true, or "ok": false with "error".
"""

import argparse
import errno
import os
import select
import signal
import socket
import sys
import time
import termios
import tty

import control_line  # beside this script

# While the program has the device closed the master reports a hang-up at
# every poll; it is looked at again after this pause instead.
CLOSED_POLL_S = 0.02
SPLIT_DELAY_S = 0.05
CR = 0x0D
LF = 0x0A


# Termios speed constants and their rates.
SPEEDS = {getattr(termios, f"B{rate}"): rate for rate in (
    50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
    460800, 921600) if hasattr(termios, f"B{rate}")}


def noise_bytes(n):
    """n bytes of line noise: NULs and others, never "O" or "K"."""
    pattern = bytes(b for b in range(256) if b not in b"OK")
    return (pattern * (n // len(pattern) + 1))[:n]


class CommandError(Exception):
    """A control command that cannot be carried out."""


class Modem:
    def __init__(self, master):
        self.master = master
        self.dial_result = "CONNECT 9600"
        self.split = False
        self.silent = False
        self.meter_port = 0
        self.echo = False
        self.reply_delay = 0.0
        self.noise = 0
        self.answer_limit = -1
        self.commands = []
        self.times = []
        self.lines = []
        self.hangups = 0
        self.connected = False
        self.meter = None
        self.partial = bytearray()
        # Bytes for the program: (earliest time, data), sent in order.
        self.pending = []
        self.out = bytearray()
        self.device_closed = True
        self.next_look = 0.0

    # -- the line ---------------------------------------------------------

    def send(self, data, delay=0.0):
        due = time.monotonic() + delay
        if self.pending:
            due = max(due, self.pending[-1][0])
        self.pending.append((due, bytes(data)))

    def release_due(self, now):
        while self.pending and self.pending[0][0] <= now:
            self.out += self.pending.pop(0)[1]

    def flush_out(self):
        """Writes what waits for the program; returns how many bytes went."""
        written = 0
        while self.out:
            try:
                n = os.write(self.master, self.out)
            except BlockingIOError:
                break
            except OSError:
                # The program closed the device; its answer has no reader.
                self.out.clear()
                break
            del self.out[:n]
            written += n
        return written

    def from_program(self, data):
        if self.connected:
            if self.meter is not None:
                try:
                    self.meter.sendall(data)
                except OSError as exc:
                    log(f"meter link lost: {exc}")
                    self.close_meter()
            return
        for i, b in enumerate(data):
            if b == CR:
                line = self.partial.decode("latin-1")
                self.partial.clear()
                self.command_line(line)
                if self.connected:
                    # What follows CONNECT in the same read is already data.
                    if i + 1 < len(data):
                        self.from_program(data[i + 1:])
                    return
            elif b != LF:
                self.partial.append(b)

    def line_format(self):
        """Rate and stop bits the pseudo-terminal shows now."""
        try:
            attrs = termios.tcgetattr(self.master)
        except termios.error:
            return {"baud": 0, "stop_bits": 0}
        return {"baud": SPEEDS.get(attrs[5], 0), "stop_bits": 2 if attrs[2] & termios.CSTOPB else 1}

    def command_line(self, line):
        self.commands.append(line)
        self.times.append(time.monotonic())
        self.lines.append(self.line_format())
        if self.echo:
            self.send(f"{line}\r".encode("latin-1"))
        if self.silent or not line[:2].upper() == "AT":
            return
        if self.answer_limit == 0:
            return
        if self.answer_limit > 0:
            self.answer_limit -= 1
        if line[:3].upper() == "ATD":
            self.dial()
        else:
            self.send(noise_bytes(self.noise) + b"\r\nOK\r\n", self.reply_delay)

    def dial(self):
        lines = [x for x in self.dial_result.replace("\r", "\n").split("\n") if x]
        if not lines:
            return
        for text in lines[:-1]:
            self.send(f"\r\n{text}\r\n".encode("latin-1"))
        last = lines[-1]
        if self.split and len(last) > 1:
            cut = last.rfind(" ")
            if cut <= 0:
                cut = len(last) // 2
            self.send(f"\r\n{last[:cut]}".encode("latin-1"))
            self.send(f"{last[cut:]}\r\n".encode("latin-1"), SPLIT_DELAY_S)
        else:
            self.send(f"\r\n{last}\r\n".encode("latin-1"))
        if last.upper().startswith("CONNECT"):
            self.go_on_line()

    def go_on_line(self):
        self.connected = True
        if self.meter_port:
            try:
                self.meter = socket.create_connection(("127.0.0.1", self.meter_port), timeout=5)
                self.meter.settimeout(5)
            except OSError as exc:
                log(f"cannot reach the meter on port {self.meter_port}: {exc}")
                self.meter = None

    def from_meter(self):
        try:
            data = self.meter.recv(4096)
        except OSError:
            data = b""
        if not data:
            self.close_meter()
            return
        self.send(data)

    def close_meter(self):
        if self.meter is not None:
            self.meter.close()
            self.meter = None

    def device_was_closed(self):
        if self.connected:
            self.hangups += 1
        self.connected = False
        self.close_meter()
        self.partial.clear()
        self.pending.clear()
        self.out.clear()
        self.device_closed = True
        self.next_look = time.monotonic() + CLOSED_POLL_S

    def read_master(self):
        """Reads what the program wrote; notices when it closed the device."""
        while True:
            try:
                data = os.read(self.master, 4096)
            except BlockingIOError:
                return
            except OSError as exc:
                if exc.errno == errno.EIO:
                    self.device_was_closed()
                    return
                raise
            if not data:
                self.device_was_closed()
                return
            self.device_closed = False
            self.from_program(data)

    # -- control ----------------------------------------------------------

    def control(self, request):
        cmd = request.get("cmd")
        if cmd == "dial_result":
            result = request.get("result")
            if not isinstance(result, str):
                raise CommandError("result must be a string")
            self.dial_result = result
            self.split = bool(request.get("split", False))
            return {}
        if cmd == "silent":
            self.silent = bool(request.get("on", True))
            return {}
        if cmd == "meter_port":
            port = request.get("port")
            if not isinstance(port, int) or isinstance(port, bool) or not 0 <= port <= 65535:
                raise CommandError("port must be a number from 0 to 65535")
            self.meter_port = port
            return {}
        if cmd == "echo":
            self.echo = bool(request.get("on", True))
            return {}
        if cmd == "reply_delay":
            return self.set_reply_delay(request.get("seconds"))
        if cmd == "noise":
            self.noise = self.count(request.get("bytes"), "bytes", 0)
            return {}
        if cmd == "answer_lines":
            self.answer_limit = self.count(request.get("n"), "n", -1)
            return {}
        if cmd == "say":
            text = request.get("text")
            if not isinstance(text, str):
                raise CommandError("text must be a string")
            self.send(text.encode("latin-1"))
            self.release_due(time.monotonic())
            self.flush_out()
            return {}
        if cmd == "catch_up":
            self.read_master()
            self.release_due(time.monotonic())
            return {"written": self.flush_out()}
        if cmd == "log":
            # What the program wrote before it asked is in the log.
            self.read_master()
            return {"commands": list(self.commands), "times": list(self.times), "lines": list(self.lines)}
        if cmd == "clear_log":
            self.commands.clear()
            self.times.clear()
            self.lines.clear()
            return {}
        if cmd == "state":
            return {"connected": self.connected, "hangups": self.hangups}
        raise CommandError(f"unknown command: {cmd!r}")

    @staticmethod
    def count(value, name, lowest):
        if not isinstance(value, int) or isinstance(value, bool) or not lowest <= value <= 1 << 20:
            raise CommandError(f"{name} must be a whole number from {lowest} to {1 << 20}")
        return value

    def set_reply_delay(self, seconds):
        if not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or not 0 <= seconds <= 60:
            raise CommandError("seconds must be a number from 0 to 60")
        self.reply_delay = float(seconds)
        return {}


def log(text):
    print(f"modem_sim: {text}", file=sys.stderr, flush=True)


def handle_control_line(modem, line):
    """Answers one control line; returns False on quit. A bad line never
    ends the modem."""
    return control_line.handle(line, modem.control, (ValueError, CommandError), (Exception,))


def publish(link, target):
    tmp = f"{link}.tmp{os.getpid()}"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, link)


def serve(modem, stdin_fd):
    stdin_buf = bytearray()
    while True:
        now = time.monotonic()
        modem.release_due(now)
        modem.flush_out()

        poller = select.poll()
        poller.register(stdin_fd, select.POLLIN)
        watch_master = not modem.device_closed or now >= modem.next_look
        if watch_master:
            poller.register(modem.master, select.POLLIN | (select.POLLOUT if modem.out else 0))
        if modem.meter is not None:
            poller.register(modem.meter.fileno(), select.POLLIN)

        waits = []
        if modem.pending:
            waits.append(modem.pending[0][0] - now)
        if modem.device_closed and not watch_master:
            waits.append(modem.next_look - now)
        elif modem.device_closed:
            # Looked at now; if still closed, look again after the pause.
            waits.append(CLOSED_POLL_S)
        timeout_ms = None if not waits else max(0, int(min(waits) * 1000) + 1)

        ready = poller.poll(timeout_ms)
        if watch_master and modem.device_closed and all(fd != modem.master for fd, _ in ready):
            # No hang-up reported: the program has the device open again.
            modem.device_closed = False
        # The line's bytes first: a control line then sees every byte the
        # program wrote before the test sent it.
        for fd, events in sorted(ready, key=lambda item: item[0] == stdin_fd):
            if fd == stdin_fd:
                data = os.read(stdin_fd, 4096)
                if not data:
                    return
                stdin_buf += data
                while b"\n" in stdin_buf:
                    line, _, rest = bytes(stdin_buf).partition(b"\n")
                    stdin_buf[:] = rest
                    if not handle_control_line(modem, line.decode("utf-8", "replace")):
                        return
            elif fd == modem.master:
                if events & (select.POLLIN | select.POLLHUP | select.POLLERR):
                    # A hang-up shows as the end of what there is to read.
                    # POLLHUP alone is no proof: seen just before the program
                    # opened the device again, it would end the call the
                    # program has begun since.
                    modem.read_master()
            elif modem.meter is not None and fd == modem.meter.fileno():
                modem.from_meter()


def main():
    parser = argparse.ArgumentParser(description="Simulated Hayes modem on a pseudo-terminal.")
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
    # Holding the slave would hide the program's hang-ups.
    os.close(slave)

    modem = Modem(master)
    print(f"READY {slave_path}", flush=True)
    try:
        serve(modem, sys.stdin.fileno())
    finally:
        modem.close_meter()
        try:
            if os.readlink(link) == slave_path:
                os.unlink(link)
        except OSError:
            pass
        os.close(master)


if __name__ == "__main__":
    main()
