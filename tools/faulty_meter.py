#!/usr/bin/python3
"""A Modbus RTU meter that answers strictly in order through a seeded random
schedule of faults, and logs what it did with each request.

    faulty_meter.py (--serial DEVICE | --tcp PORT [--transparent]) --log FILE
                    [--seed N] [--faulty P] [--late short|long|growing]
                    [--grow N] [--scale S] [--functions 3,4,6,16]
                    [--script FAULTS] [--pieces SECONDS] [--zeros]
                    [--ignore [--known READS] [--registers RANGES]]

It prints "READY <port>" (the TCP port, 0 on a serial line) once it serves,
and runs until it is terminated or its standard input closes.

The registers: read register A of function F holds value(F, A) below, so an
answer tells which registers it carries (with --zeros every register holds
0, so that answers of one size are alike). Writes (functions 6 and 16) are
carried out into a log of their own and change no register that is read.
A function not in --functions is answered with exception 1; with --ignore
it gets no answer at all, as a meter that ignores what it does not know,
and so do reads outside --known (a comma list of "function:address:count",
the reads a program makes) or outside --registers (a comma list of
"function:first-last", the registers the meter has), when given.

With --pieces every answer leaves in two or three pieces, cut after its
first, second or third byte or in its middle, the pieces after pauses of
0.04 s up to SECONDS in all (real time, not scaled), as USB adapters,
radios, modems and converters deliver them.

Each request gets, with probability --faulty, one fault, chosen evenly:
  late       answered late by a delay (times --scale); the meter goes on
             reading, and the requests behind it wait their turn
  drop_req   the request is lost on the way: not carried out, no answer
  drop_ans   carried out, the answer lost on the way
  copy       answered twice, the copy 0.05-1.5 s (times --scale) later
  bad_crc    carried out, the answer's CRC spoilt
  cut        carried out, the answer cut short
  exception  not carried out, exception 4 (device failure)
  garbage    carried out, a burst of random bytes instead of the answer
Lateness: "short" mostly 0.1-3 s, "long" mostly 3-12 s, "growing" from
0.1 s up to 12 s over the first --grow requests.

--script gives the faults of the first requests instead, in order: a comma
list of "kind" or "kind:seconds" (the lateness, or the copy's delay), an
empty item for a good answer, "*N" behind an item to repeat it N times; the
requests behind the list are answered well.

Over TCP (RTU frames, as a serial gateway carries them) one conversation is
served at a time; a new one replaces the last, and answers still queued for
a conversation that is gone are dropped with it. With --transparent it is a
converter that knows nothing of Modbus: the requests of every connection
reach the meter's one line, and each byte the meter sends goes to every
connection open when it leaves the line (to none when none is).

The log has one JSON object per line: {"i": request number, "t": the
monotonic clock,
"conn": conversation, "req": hex, "fault": kind or "", "delay": seconds,
"done": carried out, "sent": hex of what went out (the copy not counted)}.
"""

import argparse
import asyncio
import json
import os
import random
import sys
import termios
import time
import tty

TURNAROUND = 0.002  # the meter's own time to answer, seconds


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(body):
    c = crc16(body)
    return bytes(body) + bytes([c & 0xFF, c >> 8])


def value(function, address):
    """The value register `address` of read function `function` holds."""
    return (address * 40503 + function * 10007 + 12345) & 0xFFFF


def parse_reads(text):
    """{(function, address, count)} from "f:a:c,..."."""
    reads = set()
    for item in (text or "").split(","):
        if item:
            f, a, c = (int(x, 0) for x in item.split(":"))
            reads.add((f, a, c))
    return reads


def parse_ranges(text):
    """{function: [(first, last)]} from "f:first-last,..."."""
    ranges = {}
    for item in (text or "").split(","):
        if item:
            f, _, span = item.partition(":")
            lo, _, hi = span.partition("-")
            ranges.setdefault(int(f, 0), []).append((int(lo, 0), int(hi or lo, 0)))
    return ranges


def request_length(buf):
    """Length of the RTU request at the start of buf; 0 while too short to
    tell; -1 for a function no master of this suite sends."""
    if len(buf) < 2:
        return 0
    fn = buf[1]
    if fn in (1, 2, 3, 4, 5, 6):
        return 8
    if fn in (15, 16):
        return 0 if len(buf) < 7 else 9 + buf[6]
    if fn == 14:
        return 10
    if fn == 20:
        return 0 if len(buf) < 3 else 5 + buf[2]
    return -1


class Meter:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.functions = {int(f) for f in args.functions.split(",")}
        self.queue = asyncio.Queue()
        self.index = 0
        self.log = open(args.log, "w", buffering=1)
        self.conn = 0
        self.writer = None  # callable(bytes) of the current conversation
        self.writers = {}  # every open conversation, for a transparent converter
        self.known = parse_reads(args.known)
        self.registers = parse_ranges(args.registers)
        self.script = []
        for item in (args.script or "").split(",") if args.script is not None else []:
            item, _, times = item.partition("*")
            kind, _, seconds = item.partition(":")
            self.script += [(kind, float(seconds or 0))] * int(times or 1)

    # --- The schedule -------------------------------------------------------

    def lateness(self, i):
        a = self.args
        if a.late == "growing":
            return 0.1 + 11.9 * min(1.0, i / max(1, a.grow)) * self.rng.uniform(0.5, 1.0)
        short = self.rng.random() < (0.8 if a.late == "short" else 0.2)
        return self.rng.uniform(0.1, 3.0) if short else self.rng.uniform(3.0, 12.0)

    def fault(self, i):
        if self.args.script is not None:
            return self.script[i] if i < len(self.script) else ("", 0.0)
        if self.rng.random() >= self.args.faulty:
            return "", 0.0
        kind = self.rng.choice(
            ["late", "drop_req", "drop_ans", "copy", "bad_crc", "cut", "exception", "garbage"])
        if kind == "late":
            return kind, self.lateness(i)
        if kind == "copy":
            return kind, self.rng.uniform(0.05, 1.5)
        return kind, 0.0

    # --- The registers -------------------------------------------------------

    def knows(self, req):
        """Whether an ignoring meter answers the read `req`."""
        fn, addr, count = req[1], req[2] << 8 | req[3], req[4] << 8 | req[5]
        if self.known and (fn, addr, count) not in self.known:
            return False
        if self.registers:
            return any(lo <= addr and addr + count - 1 <= hi for lo, hi in self.registers.get(fn, []))
        return True

    def answer(self, req):
        """(answer bytes, or b"" when the meter ignores the request, and
        whether a write was carried out as asked)."""
        unit, fn = req[0], req[1]
        if fn not in self.functions:
            return (b"" if self.args.ignore else with_crc([unit, fn | 0x80, 1])), None
        if fn in (3, 4):
            addr, count = req[2] << 8 | req[3], req[4] << 8 | req[5]
            if self.args.ignore and not self.knows(req):
                return b"", None
            if count < 1 or count > 125:
                return with_crc([unit, fn | 0x80, 3]), None
            body = [unit, fn, 2 * count]
            for k in range(count):
                v = 0 if self.args.zeros else value(fn, (addr + k) & 0xFFFF)
                body += [v >> 8, v & 0xFF]
            return with_crc(body), None
        if fn == 6:
            return with_crc(req[:6]), {"fn": 6, "addr": req[2] << 8 | req[3], "values": [req[4] << 8 | req[5]]}
        if fn == 16:
            addr, count = req[2] << 8 | req[3], req[4] << 8 | req[5]
            values = [req[7 + 2 * k] << 8 | req[8 + 2 * k] for k in range(count)]
            return with_crc(req[:6]), {"fn": 16, "addr": addr, "values": values}
        return with_crc([unit, fn | 0x80, 1]), None

    # --- Serving ---------------------------------------------------------------

    def take(self, buf, conn):
        """Queues the whole requests at the start of buf; returns the rest."""
        while True:
            n = request_length(buf)
            if n < 0:
                return bytearray()  # noise: dropped
            if n == 0 or len(buf) < n:
                return buf
            frame, buf = bytes(buf[:n]), buf[n:]
            if crc16(frame) != 0:
                continue
            self.queue.put_nowait((time.monotonic(), conn, frame[:-2]))

    async def serve(self):
        scale = self.args.scale
        ready = 0.0
        while True:
            arrived, conn, req = await self.queue.get()
            i = self.index
            self.index += 1
            kind, delay = self.fault(i)
            due = max(ready, arrived + TURNAROUND + (delay * scale if kind == "late" else 0.0))
            await asyncio.sleep(max(0.0, due - time.monotonic()))
            answer, write = self.answer(req)
            done = kind not in ("drop_req", "exception")
            if not answer:
                pass  # ignored: no fault can show
            elif kind == "exception":
                answer = with_crc([req[0], req[1] | 0x80, 4])
            elif kind == "bad_crc":
                answer = answer[:-1] + bytes([answer[-1] ^ 0x5A])
            elif kind == "cut":
                answer = answer[:self.rng.randint(1, len(answer) - 1)]
            elif kind == "garbage":
                answer = bytes(self.rng.randrange(256) for _ in range(self.rng.randint(3, 24)))
            if kind in ("drop_req", "drop_ans"):
                answer = b""
            if write is not None and not done:
                write = None
            entry = {"i": i, "t": round(time.monotonic(), 4), "conn": conn, "req": req.hex(),
                     "fault": kind, "delay": round(delay * scale, 4), "done": done, "sent": answer.hex()}
            if write is not None:
                entry["write"] = write
            self.log.write(json.dumps(entry) + "\n")
            if answer:
                await self.send(answer, conn)
                if kind == "copy":
                    await asyncio.sleep(delay * scale)
                    await self.send(answer, conn)
            ready = time.monotonic()

    async def send(self, answer, conn):
        """Sends an answer as the line carries it: to the conversation that
        asked while it is the current one, or through a transparent
        converter to every conversation open; in pieces with --pieces."""
        pieces = [answer]
        if self.args.pieces > 0 and len(answer) > 1:
            mid = len(answer) // 2
            cuts = sorted({self.rng.choice([1, 2, 3, mid]) for _ in range(self.rng.choice([1, 2]))})
            cuts = [c for c in cuts if 0 < c < len(answer)]
            pieces = [answer[a:b] for a, b in zip([0] + cuts, cuts + [len(answer)])]
        pauses = [self.rng.uniform(0.04, self.args.pieces) for _ in pieces[1:]]
        if sum(pauses) > self.args.pieces:
            pauses = [p * self.args.pieces / sum(pauses) for p in pauses]
        for k, piece in enumerate(pieces):
            if k > 0:
                await asyncio.sleep(max(0.04, pauses[k - 1]))
            if self.args.transparent:
                for write in list(self.writers.values()):
                    write(piece)
            elif conn == self.conn and self.writer is not None:
                self.writer(piece)


async def serve_serial(meter, device):
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    termios.tcflush(fd, termios.TCIFLUSH)
    meter.conn = 1
    meter.writer = lambda b: os.write(fd, b)
    buf = bytearray()

    def readable():
        nonlocal buf
        try:
            data = os.read(fd, 4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if data:
            buf = meter.take(buf + data, 1)

    asyncio.get_running_loop().add_reader(fd, readable)
    print("READY 0", flush=True)


async def serve_tcp(meter, port):
    async def conversation(reader, writer):
        meter.conn += 1
        conn = meter.conn
        meter.writer = writer.write
        meter.writers[conn] = writer.write
        buf = bytearray()
        while True:
            try:
                data = await reader.read(4096)
            except ConnectionError:
                data = b""
            if not data:
                break
            buf = meter.take(buf + data, conn)
        if meter.conn == conn:
            meter.writer = None
        meter.writers.pop(conn, None)
        writer.close()

    server = await asyncio.start_server(conversation, "127.0.0.1", port)
    print(f"READY {server.sockets[0].getsockname()[1]}", flush=True)
    return server


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--serial")
    p.add_argument("--tcp", type=int)
    p.add_argument("--log", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--faulty", type=float, default=0.1)
    p.add_argument("--late", choices=["short", "long", "growing"], default="short")
    p.add_argument("--grow", type=int, default=1000)
    p.add_argument("--scale", type=float, default=1.0)
    p.add_argument("--functions", default="3,4,6,16")
    p.add_argument("--script")
    p.add_argument("--pieces", type=float, default=0.0)
    p.add_argument("--transparent", action="store_true")
    p.add_argument("--ignore", action="store_true")
    p.add_argument("--known")
    p.add_argument("--registers")
    p.add_argument("--zeros", action="store_true")
    args = p.parse_args()
    meter = Meter(args)
    if args.serial:
        await serve_serial(meter, args.serial)
    else:
        await serve_tcp(meter, args.tcp)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not sys.stdin.buffer.read1(1) else None)
    serving = asyncio.ensure_future(meter.serve())
    await stop.wait()
    serving.cancel()
    meter.log.close()


if __name__ == "__main__":
    asyncio.run(main())
