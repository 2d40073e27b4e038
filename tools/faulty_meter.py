#!/usr/bin/python3
"""A Modbus RTU meter that answers strictly in order through a seeded random
schedule of faults, and logs what it did with each request.

    faulty_meter.py (--serial DEVICE | --tcp PORT [--transparent]) --log FILE
                    [--seed N] [--faulty P] [--late short|long|growing]
                    [--grow N] [--scale S] [--functions 3,4,6,16]
                    [--script FAULTS] [--unit-script U=FAULTS ...]
                    [--units 1,2] [--restarts P] [--tails P]
                    [--tail-pause SECONDS] [--clean-after N] [--slow SECONDS]
                    [--pieces SECONDS] [--zeros] [--refuse RANGES]
                    [--ignore | --refuse-unknown] [--known READS]
                    [--registers RANGES]

It prints "READY <port>" (the TCP port, 0 on a serial line) once it serves,
and runs until it is terminated or its standard input closes. For each "?"
on its standard input it prints "ALIVE" once it next looked whether it
stood still: every standstill before the question is logged by then.

The registers: read register A of function F holds value(F, A) below, so an
answer tells which registers it carries (with --zeros every register holds
0, so that answers of one size are alike). Writes (functions 6 and 16) are
carried out into a log of their own and change no register that is read.
A function not in --functions is answered with exception 1; with --ignore
it gets no answer at all, as a meter that ignores what it does not know,
and so do reads outside --known (a comma list of "function:address:count",
the reads a program makes) or outside --registers (a comma list of
"function:first-last", the registers the meter has), when given. Reads of
a register in --refuse (ranges as --registers) are answered with
exception 2, as a meter that lacks the register; with --refuse-unknown so
are the reads outside --known or --registers, as a meter that refuses what
it does not have.

With --units several meters share the line, as on an RS-485 bus, one at
each unit address given: each answers only the requests to its own
address, in order, with a fault schedule of its own (unit 1's is the one
meter's, other units draw theirs apart); a request to an address no meter
has gets no answer. Unit U's register A holds what unit 1's register
A + 7936 * (U - 1) holds, so that no unit's data near any address is
another's. Answers of different units leave one after the other, never
mixed. Without --units the one meter answers every address as unit 1.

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
0.1 s up to 12 s over the first --grow requests. Every request gets its
draw, whatever it asks (a probe is a request like any other), also one the
meter ignores, where no fault can show.

Beyond these, each from a generator of its own, so that the draws above
stay those of the same seed without them:
  --restarts P  each request, with probability P, restarts the meter: it
                is silent 2-6 s (no answer, nothing carried out), then
                answers every request it answers with exception 6 (busy)
                for 2-5 s, as meters do while they start (times --scale)
  --tails P     each answer, with probability P, comes right behind the
                end of an earlier one (its last 1-3 bytes, the rest of a
                cut or late answer), and its own first 1-3 bytes after them
                come --tail-pause seconds (real time, 0.08 by default:
                longer than a frame's gap) before its rest
  --clean-after N  faults (of every kind) for the requests before the N-th
                only (numbered across units), then a clean line

--script gives the faults of the first requests instead, in order: a comma
list of "kind" or "kind:seconds" (the lateness, or the copy's delay), an
empty item for a good answer, "*N" behind an item to repeat it N times; the
requests behind the list are answered well. With --units it is the first
unit's list, and --unit-script U=FAULTS gives unit U's; with either, a unit
without a list answers well. Script items beyond the kinds above:
  silence:S  from this request on, S seconds of silence
  busy:S     from this request on, S seconds of exception 6 to everything
             it answers
             (items of these two one after the other follow each other in
             time: "silence:4,busy:3" is 4 s of silence, then 3 of busy);
             requests during them take no item of the list
  tail:S     answered S seconds late, right behind an earlier answer's end
             and in pieces, as --tails sends it

The meter never sends an answer, or a copy, more than 13 s (12 s, the
longest lateness, and 1 s of its own slack; times --scale) after its
request arrived: one that its own scheduling on a loaded machine made later
is dropped and logged "overdue". An answer that left (or a piece of one
that followed its pause) more than --slow seconds (0.5 by default, times
--scale: half the shortest time-out a program waits) later than it was due
is logged "slow", as a fault; so is each time the meter itself stood still
that long, as a line {"stall": seconds, "ran": when it last ran before,
"end": when it went on}. A request read right after the meter stood still
is taken as come when it stopped, the earliest it may have come.

Over TCP (RTU frames, as a serial gateway carries them) one conversation is
served at a time; a new one replaces the last, and answers still queued for
a conversation that is gone are dropped with it. With --transparent it is a
converter that knows nothing of Modbus: the requests of every connection
reach the meter's one line, and each byte the meter sends goes to every
connection open when it leaves the line (to none when none is).

The log has one JSON object per line, written once the request has been
dealt with: {"i": request number, "unit": address asked, "conn":
conversation, "req": hex, "arrived": and "t": when it came and when the
meter answered it (the monotonic clock), "fault": kind or "", "delay":
seconds, "done": carried out, "sent": hex of what went out (the copy not
counted)}, with "end": when the fault ended (the answer, its copy or its
tail left; a silence or busy time ended) on every entry with a fault,
"overdue": "answer" or "copy" when one was dropped as too late, "slow":
seconds behind its time, "tail": hex of an earlier answer's end sent before
it, "absent": true for an address no meter on the bus has, and "write":
the write carried out.
"""

import argparse
import asyncio
import json
import os
import random
import signal
import sys
import termios
import time
import tty

TURNAROUND = 0.002  # the meter's own time to answer, seconds
MAX_LATE = 12.0  # the latest a late answer is due, seconds (times --scale)
SLACK = 1.0  # what the meter's own scheduling may add to it, seconds (times --scale)
WATCH = 0.02  # how often the meter looks whether it stood still, seconds
UNIT_SHIFT = 0x1F00  # unit U's registers are unit 1's this many registers on, times U - 1
SPANS = ("silence", "busy")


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


def value(function, address, unit=1):
    """The value register `address` of read function `function` holds at
    unit `unit` of a bus (at the one meter: unit 1)."""
    address = (address + (unit - 1) * UNIT_SHIFT) & 0xFFFF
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


def parse_script(text):
    """[(kind, seconds)] from "kind:seconds*times,..."."""
    script = []
    for item in text.split(","):
        item, _, times = item.partition("*")
        kind, _, seconds = item.partition(":")
        script += [(kind, float(seconds or 0))] * int(times or 1)
    return script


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


class Unit:
    """One meter of the line: its schedule of faults, its registers and its
    queue of requests, answered in order."""

    def __init__(self, meter, key, script):
        self.meter = meter
        self.key = key  # its unit address; 1 for the one meter
        seed = meter.args.seed
        # Unit 1 draws as the one meter does; the others and every fault
        # beyond the first eight from generators of their own.
        self.rng = random.Random(seed) if key == 1 else random.Random(f"{seed}/{key}")
        self.restart_rng = random.Random(f"{seed}/{key}/restarts")
        self.tail_rng = random.Random(f"{seed}/{key}/tails")
        self.script = script  # None: random faults
        self.queue = asyncio.Queue()
        self.n = 0  # its requests that took a draw, or an item of its script
        self.ready = 0.0
        self.spans = []  # (kind, start, end) of silence and busy times

    # --- The schedule -------------------------------------------------------

    def lateness(self, i):
        a = self.meter.args
        if a.late == "growing":
            return 0.1 + 11.9 * min(1.0, i / max(1, a.grow)) * self.rng.uniform(0.5, 1.0)
        short = self.rng.random() < (0.8 if a.late == "short" else 0.2)
        return self.rng.uniform(0.1, 3.0) if short else self.rng.uniform(3.0, 12.0)

    def fault(self, i):
        if self.rng.random() >= self.meter.args.faulty:
            return "", 0.0
        kind = self.rng.choice(
            ["late", "drop_req", "drop_ans", "copy", "bad_crc", "cut", "exception", "garbage"])
        if kind == "late":
            return kind, self.lateness(i)
        if kind == "copy":
            return kind, self.rng.uniform(0.05, 1.5)
        return kind, 0.0

    def draw(self, i, arrived):
        """The fault of request `i` (across units), which arrived at
        `arrived` outside any silence or busy time: (kind, seconds), after
        adding to self.spans the times it begins."""
        a = self.meter.args
        scale = a.scale
        if self.script is not None:
            n = self.n
            if n < len(self.script) and self.script[n][0] in SPANS:
                start = arrived
                while n < len(self.script) and self.script[n][0] in SPANS:
                    kind, seconds = self.script[n]
                    self.spans.append((kind, start, start + seconds * scale))
                    start += seconds * scale
                    n += 1
                self.n = n
                return "", 0.0
            self.n += 1
            return self.script[n] if n < len(self.script) else ("", 0.0)
        if a.clean_after is not None and i >= a.clean_after:
            return "", 0.0
        if a.restarts > 0 and self.restart_rng.random() < a.restarts:
            silent = self.restart_rng.uniform(2.0, 6.0) * scale
            busy = self.restart_rng.uniform(2.0, 5.0) * scale
            self.spans += [("silence", arrived, arrived + silent), ("busy", arrived + silent, arrived + silent + busy)]
            return "", 0.0
        kind, delay = self.fault(self.n)
        self.n += 1
        return kind, delay

    def span_at(self, t):
        """(kind, end) of the silence or busy time `t` falls in, or None."""
        self.spans = [s for s in self.spans if s[2] > t]
        for kind, start, end in self.spans:
            if start <= t:
                return kind, end
        return None

    def with_tail(self, i, kind):
        """Whether the answer to request `i` comes behind an earlier one's
        end."""
        a = self.meter.args
        if kind == "tail":
            return True
        if self.script is not None or a.tails <= 0 or (a.clean_after is not None and i >= a.clean_after):
            return False
        return self.tail_rng.random() < a.tails

    # --- Serving ---------------------------------------------------------------

    async def serve(self):
        while True:
            i, arrived, conn, req = await self.queue.get()
            await self.handle(i, arrived, conn, req)

    async def handle(self, i, arrived, conn, req):
        m = self.meter
        scale = m.args.scale
        entry = {"i": i, "unit": req[0], "conn": conn, "req": req.hex(), "arrived": round(arrived, 4)}
        span = self.span_at(arrived)
        kind, delay = ("", 0.0) if span else self.draw(i, arrived)
        span = span or self.span_at(arrived)
        try:
            if span:
                await self.in_span(span, arrived, conn, req, entry)
                return
            due = max(self.ready, arrived + TURNAROUND + (delay * scale if kind in ("late", "tail") else 0.0))
            await asyncio.sleep(max(0.0, due - time.monotonic()))
            now = time.monotonic()
            answer, write = m.answer(req, self.key)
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
            entry.update({"t": round(now, 4), "fault": kind, "delay": round(delay * scale, 4), "done": done,
                          "sent": answer.hex()})
            if write is not None:
                entry["write"] = write
            end = now
            if answer:
                tail = len(answer) > 1 and self.with_tail(i, kind)
                end = await m.send(self, answer, conn, arrived, due, entry, "answer", tail)
                if kind == "copy":
                    await asyncio.sleep(delay * scale)
                    end = await m.send(self, answer, conn, arrived, None, entry, "copy")
            if kind or any(k in entry for k in ("overdue", "slow", "tail")):
                entry["end"] = round(end, 4)
            self.ready = time.monotonic()
        finally:
            if "fault" not in entry:
                entry["pending"] = True  # the meter ended before it answered
            elif entry["fault"] and "end" not in entry:
                entry["end"] = round(time.monotonic(), 4)
            m.log_entry(entry)

    async def in_span(self, span, arrived, conn, req, entry):
        """A request during a silence (no answer) or a busy time (exception
        6)."""
        kind, end = span
        entry.update({"fault": kind, "delay": 0.0, "done": False, "sent": "", "end": round(end, 4)})
        # A meter that ignores what it does not know ignores it while busy too.
        if kind == "busy" and self.meter.answer(req, self.key)[0]:
            due = max(self.ready, arrived + TURNAROUND)
            await asyncio.sleep(max(0.0, due - time.monotonic()))
            answer = with_crc([req[0], req[1] | 0x80, 6])
            entry["sent"] = answer.hex()
            entry["t"] = round(time.monotonic(), 4)
            left = await self.meter.send(self, answer, conn, arrived, due, entry, "answer")
            entry["end"] = round(max(end, left), 4)
            self.ready = time.monotonic()
        else:
            entry["t"] = round(time.monotonic(), 4)


class Meter:
    def __init__(self, args):
        self.args = args
        self.functions = {int(f) for f in args.functions.split(",")}
        self.index = 0
        self.log = open(args.log, "w", buffering=1)
        self.conn = 0
        self.writer = None  # callable(bytes) of the current conversation
        self.writers = {}  # every open conversation, for a transparent converter
        self.known = parse_reads(args.known)
        self.registers = parse_ranges(args.registers)
        self.refused = parse_ranges(args.refuse)
        self.line = asyncio.Lock()  # one answer at a time on the line
        self.alive = time.monotonic()  # when the meter last ran
        self.questions = 0  # "?" read, to be answered by the watch
        self.last_sent = b""  # the last answer that left, whose end a tail repeats
        scripts = {}
        for item in args.unit_script or []:
            key, _, text = item.partition("=")
            scripts[int(key, 0)] = parse_script(text)
        scripted = args.script is not None or bool(scripts)
        keys = [int(u, 0) for u in args.units.split(",")] if args.units else [1]
        if args.script is not None:
            scripts.setdefault(keys[0], parse_script(args.script))
        self.bus = bool(args.units)
        self.units = {k: Unit(self, k, scripts.get(k, []) if scripted else None) for k in keys}

    # --- The registers -------------------------------------------------------

    def knows(self, req):
        """Whether an ignoring meter answers the read `req`."""
        fn, addr, count = req[1], req[2] << 8 | req[3], req[4] << 8 | req[5]
        if self.known and (fn, addr, count) not in self.known:
            return False
        if self.registers:
            return any(lo <= addr and addr + count - 1 <= hi for lo, hi in self.registers.get(fn, []))
        return True

    def refuses(self, req):
        """Whether the read `req` touches a register the meter lacks."""
        fn, addr, count = req[1], req[2] << 8 | req[3], req[4] << 8 | req[5]
        return any(addr <= hi and lo <= addr + count - 1 for lo, hi in self.refused.get(fn, []))

    def answer(self, req, key):
        """(answer bytes, or b"" when the meter ignores the request, and
        whether a write was carried out as asked) of unit `key`."""
        unit, fn = req[0], req[1]
        if fn not in self.functions:
            return (b"" if self.args.ignore else with_crc([unit, fn | 0x80, 1])), None
        if fn in (3, 4):
            addr, count = req[2] << 8 | req[3], req[4] << 8 | req[5]
            if self.refuses(req) or (self.args.refuse_unknown and not self.knows(req)):
                return with_crc([unit, fn | 0x80, 2]), None
            if self.args.ignore and not self.knows(req):
                return b"", None
            if count < 1 or count > 125:
                return with_crc([unit, fn | 0x80, 3]), None
            body = [unit, fn, 2 * count]
            for k in range(count):
                v = 0 if self.args.zeros else value(fn, (addr + k) & 0xFFFF, key)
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

    def log_entry(self, entry):
        self.log.write(json.dumps(entry) + "\n")

    async def watch(self):
        """Logs each time the meter itself stood still (a loaded machine) for
        longer than an answer may be behind its time: what came meanwhile
        may have come long before it was read."""
        # From one look to the next: a standstill while it answers a
        # question counts too.
        before = time.monotonic()
        while True:
            await asyncio.sleep(WATCH)
            now = time.monotonic()
            if now - before - WATCH > self.args.slow * self.args.scale:
                stall = round(now - before - WATCH, 4)
                self.log_entry({"stall": stall, "ran": round(before, 4), "end": round(now, 4)})
            self.alive = now
            before = now
            for _ in range(self.questions):
                print("ALIVE", flush=True)
            self.questions = 0

    def arrival(self):
        """When bytes read now came: now, or, when the meter stood still
        before it read them, as early as they may have come, so that their
        answer is never later than the longest lateness after they came."""
        now = time.monotonic()
        came = self.alive if now - self.alive > WATCH + self.args.slow * self.args.scale else now
        self.alive = now
        return came

    def take(self, buf, conn, arrived):
        """Queues the whole requests at the start of buf, which came at
        `arrived`; returns the rest."""
        while True:
            n = request_length(buf)
            if n < 0:
                return bytearray()  # noise: dropped
            if n == 0 or len(buf) < n:
                return buf
            frame, buf = bytes(buf[:n]), buf[n:]
            if crc16(frame) != 0:
                continue
            i = self.index
            self.index += 1
            unit = self.units.get(frame[0]) if self.bus else self.units[1]
            if unit is None:
                self.log_entry({"i": i, "unit": frame[0], "conn": conn, "req": frame[:-2].hex(),
                                "arrived": round(arrived, 4), "t": round(arrived, 4), "fault": "", "delay": 0.0,
                                "done": False, "sent": "", "absent": True})
                continue
            unit.queue.put_nowait((i, arrived, conn, frame[:-2]))

    async def send(self, unit, answer, conn, arrived, due, entry, what, tail=False):
        """Sends an answer (or its copy: `what`) of `unit` as the line
        carries it: to the conversation that asked while it is the current
        one, or through a transparent converter to every conversation open;
        in pieces with --pieces, behind an earlier answer's end with `tail`.
        Never later than the longest lateness allows after `arrived`: then it
        is dropped. Returns when its last byte left (or it was dropped)."""
        a = self.args
        if tail:
            r = unit.tail_rng
            earlier = self.last_sent or answer
            end = earlier[-r.randint(1, min(3, len(earlier))):]
            first = r.randint(1, min(3, len(answer) - 1))
            entry["tail"] = end.hex()
            pieces = [end + answer[:first], answer[first:]]
            pauses = [a.tail_pause]
        else:
            pieces = [answer]
            if a.pieces > 0 and len(answer) > 1:
                mid = len(answer) // 2
                cuts = sorted({unit.rng.choice([1, 2, 3, mid]) for _ in range(unit.rng.choice([1, 2]))})
                cuts = [c for c in cuts if 0 < c < len(answer)]
                pieces = [answer[x:y] for x, y in zip([0] + cuts, cuts + [len(answer)])]
            pauses = [unit.rng.uniform(0.04, a.pieces) for _ in pieces[1:]]
            if sum(pauses) > a.pieces:
                pauses = [p * a.pieces / sum(pauses) for p in pauses]
            pauses = [max(0.04, p) for p in pauses]
        async with self.line:
            now = time.monotonic()
            if now > arrived + (MAX_LATE + SLACK) * a.scale:
                entry["overdue"] = what
                return now
            if due is not None and now - due > a.slow * a.scale:
                entry["slow"] = round(now - due, 4)
            for k, piece in enumerate(pieces):
                if k > 0:
                    before = time.monotonic()
                    await asyncio.sleep(pauses[k - 1])
                    behind = time.monotonic() - before - pauses[k - 1]
                    if behind > a.slow * a.scale:
                        entry["slow"] = round(max(behind, entry.get("slow", 0.0)), 4)
                if a.transparent:
                    for write in list(self.writers.values()):
                        write(piece)
                elif conn == self.conn and self.writer is not None:
                    self.writer(piece)
            self.last_sent = answer
            return time.monotonic()


async def serve_serial(meter, device):
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    termios.tcflush(fd, termios.TCIFLUSH)
    meter.conn = 1
    meter.writer = lambda b: os.write(fd, b)
    buf = bytearray()

    def readable():
        nonlocal buf
        arrived = meter.arrival()
        try:
            data = os.read(fd, 4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if data:
            buf = meter.take(buf + data, 1, arrived)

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
            buf = meter.take(buf + data, conn, meter.arrival())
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
    p.add_argument("--unit-script", action="append")
    p.add_argument("--units")
    p.add_argument("--restarts", type=float, default=0.0)
    p.add_argument("--tails", type=float, default=0.0)
    p.add_argument("--tail-pause", type=float, default=0.08)
    p.add_argument("--clean-after", type=int)
    p.add_argument("--slow", type=float, default=0.5)
    p.add_argument("--pieces", type=float, default=0.0)
    p.add_argument("--transparent", action="store_true")
    p.add_argument("--ignore", action="store_true")
    p.add_argument("--refuse-unknown", action="store_true")
    p.add_argument("--known")
    p.add_argument("--registers")
    p.add_argument("--refuse")
    p.add_argument("--zeros", action="store_true")
    args = p.parse_args()
    meter = Meter(args)
    if args.serial:
        await serve_serial(meter, args.serial)
    else:
        await serve_tcp(meter, args.tcp)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()

    def asked():
        b = os.read(sys.stdin.fileno(), 256)
        if not b:
            loop.remove_reader(sys.stdin.fileno())
            stop.set()
        meter.questions += b.count(b"?")

    loop.add_reader(sys.stdin.fileno(), asked)
    # Terminated, it still logs what it was dealing with.
    def terminated(*_):
        try:
            loop.call_soon_threadsafe(stop.set)
        except RuntimeError:
            pass  # the loop is over: the log is complete

    signal.signal(signal.SIGTERM, terminated)
    serving = [asyncio.ensure_future(u.serve()) for u in meter.units.values()]
    serving.append(asyncio.ensure_future(meter.watch()))
    await stop.wait()
    for s in serving:
        s.cancel()
    await asyncio.gather(*serving, return_exceptions=True)
    meter.log.close()


if __name__ == "__main__":
    asyncio.run(main())
