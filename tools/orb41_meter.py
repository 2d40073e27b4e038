#!/usr/bin/python3
"""Simulated ORB41 meter: the generic Modbus peer (modbus_peer.py) serving
the ORB41's store.

Run with /usr/bin/python3 (python3-pymodbus):

    orb41_meter.py --serial DEVICE [--baud N]
        Modbus RTU on a serial device (one end of a pty pair, or a real port).
    orb41_meter.py --tcp rtu [--port N]
        Loopback TCP on a port the system picks, RTU frames (CRC, no header);
        the simulated modem relays its calls to such a port.

The command line is the peer's (see modbus_peer.py); it prints "READY
<port>" and takes the peer's control lines (set, get, silent, log,
clear_log, quit), and the ORB41 command below.

The meter
---------
- It answers the unit address held in the low byte of register 206 (1 by
  default); a write of 206 moves it to the new address at once.
- Byte addressing: every register has an even map address and a read of N
  registers at address A returns the registers found alone at A, A+2, ...,
  A+2(N-1); a write of N registers at A writes the same addresses. The
  frequency setting is the float at 87 and 89.
- Every map address is offset by the register base, the content of absolute
  register 0: map address m is on the wire at (m + base) mod 65536. Wire
  address 0 is always the base itself (one register, read and written with
  the same functions), also when a map address would land on it.
- Functions 4 (read) and 16 (write) only; any other function is answered
  with exception 1, and an address the meter does not have (or a block that
  reaches one) with exception 2. Reads and writes reach the same registers.
- Writing register 218 runs a command and leaves 218 at 0: 1 clears the
  maximum demand (the recorded demand maxima, 70, 74, 78, 84, 86, 92, 94,
  98, become 0), 2 clears the maxima and minima (each maximum and minimum
  becomes the present value of its quantity).
- Counters keep the low/high split they are written with (value = low +
  1,000,000 x high, both signed 32-bit); nothing moves by itself.

Control command
---------------
One JSON line, answered by one line as the peer's other commands:

    {"cmd":"orb41", "reset":true,
                    "raw":{"address":A,"values":[r0,r1,...]},
                    "set":{"V1":230.1,"I1":5.2,"P":-1.5,...},
                    "short":N,
                    "neighbour":{"unit":U,"answers":{READ:ANSWER,...}},
                    "get":["V1","E_IMP",...],
                    "read":{"address":A,"count":N}}

Every key is optional; they act in this order:
  reset  back to the default state below;
  raw    16-bit registers r0, r1, ... into map addresses A, A+2, ...;
  set    quantities in engineering units (names below);
  short  fault for tests: every read answers N registers fewer than asked
         (a correct frame with a short byte count); 0 ends it;
  neighbour  another device on the meter's line, at unit U (1..247, not
         the meter's own), that answers only the reads of an identity probe
         named in "answers" (see Neighbours); empty answers remove it;
  get    -> "values": {name: value} in engineering units (null for a relay
         code other than 1 and 2);
  read   -> "registers": [...] raw 16-bit registers at map addresses A,
         A+2, ... (before the base is added).

Engineering units are converted with the ratios held when the command
runs: PT = PT_PRI / PT_SEC and CT = CT_PRI / CT_SEC for the instantaneous
values, K (register 202) for the demand values and the maxima and minima;
so set ratios first (a ratio of 0 refuses the conversion). Values are
rounded to the register's resolution; a value out of its register's range
is refused with an error (the names before it in the same "set" are set).

    Name                      Map address     Unit, encoding
    V1 V2 V3                  2 20 38         V (0.01 V x PT, u16)
    V12 V23 V31               22 40 4         V, line voltages
    I1 I2 I3, IN              6 24 42, 56     A (0.001 A x CT, u16)
    THDI1..3, THDV1..3        8 26 44, 10 28 46   % (0.01, u16)
    P1..3, Q1..3              12 30 48, 16 34 52  kW, kvar (0.1 x PT x CT / 1000, s16)
    S1..3, S                  18 36 54, 66    kVA (u16)
    PF1..3, PF                14 32 50, 62    power factor: low byte |pf| x 100,
                                              high byte 1 when negative
    F                         60              Hz (0.01)
    P, Q                      180, 184        kW, kvar totals (32-bit, two's
                                              complement when negative)
    DI1 DI1_MAX DI2 DI2_MAX DI3 DI3_MAX   68..78   demand currents, A (x K)
    DP DP_PREV DP_MAX DP_MAXNEG           80..86   demand kW (s16, x PT x K)
    DQ DQ_PREV DQ_MAX DQ_MAXNEG           88..94   demand kvar
    DS DS_MAX                             96, 98   demand kVA
    I1_MAX I1_MIN .. I3_MAX I3_MIN        100..110 A (x K)
    P1_MAX P1_MIN .. P3_MAX P3_MIN        112..132 kW (s32, x PT x K)
    P_MAX P_MIN, Q_MAX Q_MIN              136 140, 144 148
    S_MAX S_MIN, PF_MAX PF_MIN            152 154, 156 158
    F_MAX F_MIN                           160 162
    V1_MAX V1_MIN .. V3_MAX V3_MIN        164..174 V
    K 202, INTERVAL 204 (minutes), ID 206, SPEED 208 (code 1..5),
    OUT_TYPE 210 (1 pulses, 2 digital, 3 alarms),
    AL1_VAR AL1_LEVEL 212 (high, low byte), AL2_VAR AL2_LEVEL 214,
    RL0 RL1 216 (high, low byte; 1 on, 0 off; the meter holds 1 on, 2 off),
    AL1_MULT 220, AL2_MULT 222, PASSWORD 224, PT_SEC 226, CT_SEC 228,
    BACKLIGHT 230, TCP_PORT 232, GEN_STATE 234, CONTRAST 236,
    PT_PRI 300, CT_PRI 304 (s32), AL1_VALUE 308, AL2_VALUE 312 (the
    threshold; the meter holds it x 100), ECONST 316,
    E_IMP E_EXP E_IND E_CAP 320 328 336 344 (Wh, varh; low, high parts),
    G_IMP G_EXP G_IND G_CAP 380 388 396 404 (generator counters),
    SERIAL 352 (s32), TYPE 356 (4 characters),
    GATEWAY MASK IP 360 364 368 ("a.b.c.d" or a 32-bit number),
    H_IMP H_EXP 412 416 (hours; held as hours << 16 | minutes << 8 | s),
    FREQ_SET 87 (float, high word first), BASE (absolute register 0).

Neighbours
----------
Other devices on the line, each at a unit of its own, for the identity
probe of the configuration screen. A neighbour answers the function-4 reads
named in its "answers", each at exactly its address and count:

    READ      absolute address   registers
    base      0                  1      (the register base)
    generic   0x32E5 (13029)     3      (type text of the generic devices)
    kurb      0x3432 (13362)     3      (type text of the KURB)
    zen41     1400               3      (type text of the ZEN41, base 0)

ANSWER is a list of as many registers (0..65535; a text goes two bytes to
a register, high byte first), answered well, or "exception", answered with
exception 2. Any other read or write (functions 4 and 16) goes unanswered,
and any other function gets exception 1, as from the meter; a unit that is
neither the meter nor a neighbour answers nothing. A request left
unanswered is not logged. Should the meter move onto a neighbour's unit (a
write of 206), the meter answers there. "reset" removes every neighbour.

Default state: a running meter on a 400/400 V, 100/5 A installation (K 20),
about 230 V and 5 A per phase at 50 Hz with power factors near 0.9,
non-zero counters, base 0, identity 1, 9600 baud, outputs as alarms.
"""

import math
import struct

from pymodbus.exceptions import NoSuchSlaveException

FUNCTIONS = (4, 16)
# The reads of an identity probe a neighbour may answer: wire address, count.
PROBE_READS = {"base": (0, 1), "generic": (0x32E5, 3), "kurb": (0x3432, 3), "zen41": (1400, 3)}
MAX_UNIT = 247
_UNANSWERED = object()


class MeterError(ValueError):
    """A control command the meter cannot carry out."""


def _map_addresses():
    a = set(range(2, 57, 2))  # the three per-phase blocks and the neutral
    a |= {60, 62, 66}
    a |= set(range(68, 99, 2))  # demand
    a |= set(range(100, 175, 2))  # maxima and minima
    a |= {180, 182, 184, 186}
    a |= set(range(202, 237, 2))  # settings, relays, command
    a |= set(range(300, 319, 2))  # ratios, alarm values, energy constant
    a |= set(range(320, 351, 2))  # energy counters
    a |= set(range(352, 371, 2))  # serial, type, gateway, mask, IP
    a |= set(range(380, 411, 2))  # generator counters
    a |= set(range(412, 419, 2))  # hour counters
    a |= {87, 89}  # frequency setting
    return frozenset(a)


MAP = _map_addresses()


def _quantities():
    """name -> (map address, encoding, scale kind)."""
    q = {}
    for p in (1, 2, 3):
        o = 2 + 18 * (p - 1)
        q[f"V{p}"] = (o, "u16", "V")
        q[f"I{p}"] = (o + 4, "u16", "I")
        q[f"THDI{p}"] = (o + 6, "u16", 0.01)
        q[f"THDV{p}"] = (o + 8, "u16", 0.01)
        q[f"P{p}"] = (o + 10, "s16", "P")
        q[f"PF{p}"] = (o + 12, "pf", None)
        q[f"Q{p}"] = (o + 14, "s16", "P")
        q[f"S{p}"] = (o + 16, "u16", "P")
    q.update(
        V31=(4, "u16", "V"), V12=(22, "u16", "V"), V23=(40, "u16", "V"),
        IN=(56, "u16", "I"), F=(60, "u16", 0.01), PF=(62, "pf", None), S=(66, "u16", "P"),
        P=(180, "s32", "P"), Q=(184, "s32", "P"),
    )
    for i, name in enumerate(("DI1", "DI1_MAX", "DI2", "DI2_MAX", "DI3", "DI3_MAX")):
        q[name] = (68 + 2 * i, "u16", "Ik")
    for i, name in enumerate(("DP", "DP_PREV", "DP_MAX", "DP_MAXNEG", "DQ", "DQ_PREV", "DQ_MAX", "DQ_MAXNEG",
                              "DS", "DS_MAX")):
        q[name] = (80 + 2 * i, "s16", "Pk")
    for i, name in enumerate(("I1_MAX", "I1_MIN", "I2_MAX", "I2_MIN", "I3_MAX", "I3_MIN")):
        q[name] = (100 + 2 * i, "u16", "Ik")
    for i, name in enumerate(("P1_MAX", "P1_MIN", "P2_MAX", "P2_MIN", "P3_MAX", "P3_MIN", "P_MAX", "P_MIN",
                              "Q_MAX", "Q_MIN")):
        q[name] = (112 + 4 * i, "s32", "Pk")
    q.update(
        S_MAX=(152, "u16", "Pk"), S_MIN=(154, "u16", "Pk"), PF_MAX=(156, "pf", None), PF_MIN=(158, "pf", None),
        F_MAX=(160, "u16", 0.01), F_MIN=(162, "u16", 0.01),
    )
    for i, name in enumerate(("V1_MAX", "V1_MIN", "V2_MAX", "V2_MIN", "V3_MAX", "V3_MIN")):
        q[name] = (164 + 2 * i, "u16", "V")
    q.update(
        K=(202, "s16", 1), INTERVAL=(204, "lo", 1), ID=(206, "lo", 1), SPEED=(208, "u16", 1),
        OUT_TYPE=(210, "lo", 1), AL1_VAR=(212, "hi", 1), AL1_LEVEL=(212, "lo", 1), AL2_VAR=(214, "hi", 1),
        AL2_LEVEL=(214, "lo", 1), RL0=(216, "relay_hi", None), RL1=(216, "relay_lo", None),
        AL1_MULT=(220, "lo", 1), AL2_MULT=(222, "lo", 1), PASSWORD=(224, "u16", 1), PT_SEC=(226, "s16", 1),
        CT_SEC=(228, "s16", 1), BACKLIGHT=(230, "u16", 1), TCP_PORT=(232, "u16", 1), GEN_STATE=(234, "u16", 1),
        CONTRAST=(236, "u16", 1), PT_PRI=(300, "s32", 1), CT_PRI=(304, "s32", 1), AL1_VALUE=(308, "s32", 0.01),
        AL2_VALUE=(312, "s32", 0.01), ECONST=(316, "s32", 1), SERIAL=(352, "s32", 1), TYPE=(356, "text4", None),
        GATEWAY=(360, "ip", None), MASK=(364, "ip", None), IP=(368, "ip", None), H_IMP=(412, "hours", None),
        H_EXP=(416, "hours", None), FREQ_SET=(87, "float", None),
    )
    for i, name in enumerate(("E_IMP", "E_EXP", "E_IND", "E_CAP")):
        q[name] = (320 + 8 * i, "counter", None)
    for i, name in enumerate(("G_IMP", "G_EXP", "G_IND", "G_CAP")):
        q[name] = (380 + 8 * i, "counter", None)
    return q


QUANTITIES = _quantities()
DEMAND_MAXIMA = (70, 74, 78, 84, 86, 92, 94, 98)
# Maxima and minima and the present register each pair takes when cleared:
# (maximum, minimum, their encoding, present, its encoding).
MAXMIN_SOURCES = (
    (100, 102, "u16", 6, "u16"), (104, 106, "u16", 24, "u16"), (108, 110, "u16", 42, "u16"),
    (112, 116, "s32", 12, "s16"), (120, 124, "s32", 30, "s16"), (128, 132, "s32", 48, "s16"),
    (136, 140, "s32", 180, "s32"), (144, 148, "s32", 184, "s32"),
    (152, 154, "u16", 66, "u16"), (156, 158, "u16", 62, "u16"), (160, 162, "u16", 60, "u16"),
    (164, 166, "u16", 2, "u16"), (168, 170, "u16", 20, "u16"), (172, 174, "u16", 38, "u16"),
)


def _phase(v, i, pf):
    """kW, kvar, kVA of one phase from volts, amperes and power factor."""
    s = v * i / 1000.0
    return s * pf, s * math.sqrt(max(0.0, 1.0 - pf * pf)), s


def _default_state():
    """Settings first: engineering values are converted with the ratios."""
    state = [
        ("PT_PRI", 400), ("PT_SEC", 400), ("CT_PRI", 100), ("CT_SEC", 5), ("K", 20), ("ECONST", 1),
        ("ID", 1), ("SPEED", 4), ("OUT_TYPE", 3), ("INTERVAL", 15), ("PASSWORD", 1234),
        ("AL1_VAR", 10), ("AL1_LEVEL", 1), ("AL1_VALUE", 50.0), ("AL1_MULT", 0),
        ("AL2_VAR", 4), ("AL2_LEVEL", 1), ("AL2_VALUE", 6.0), ("AL2_MULT", 0),
        ("RL0", 0), ("RL1", 0), ("BACKLIGHT", 1), ("TCP_PORT", 502), ("GEN_STATE", 0), ("CONTRAST", 5),
        ("SERIAL", 41000123), ("TYPE", "ORB4"), ("GATEWAY", "192.168.1.1"), ("MASK", "255.255.255.0"),
        ("IP", "192.168.1.50"), ("FREQ_SET", 50.0),
    ]
    phases = ((230.1, 5.2, 0.90), (229.8, 4.8, 0.92), (231.0, 5.0, 0.88))
    p_tot = q_tot = s_tot = 0.0
    for n, (v, i, pf) in enumerate(phases, start=1):
        p, q, s = _phase(v, i, pf)
        p_tot, q_tot, s_tot = p_tot + p, q_tot + q, s_tot + s
        state += [(f"V{n}", v), (f"I{n}", i), (f"P{n}", p), (f"Q{n}", q), (f"S{n}", s), (f"PF{n}", pf),
                  (f"THDI{n}", 3.1 + 0.2 * n), (f"THDV{n}", 1.8 + 0.1 * n)]
        state += [(f"I{n}_MAX", i * 1.8), (f"I{n}_MIN", i * 0.2), (f"P{n}_MAX", p * 1.8), (f"P{n}_MIN", p * 0.2),
                  (f"V{n}_MAX", v + 6.4), (f"V{n}_MIN", v - 9.7), (f"DI{n}", i * 0.95), (f"DI{n}_MAX", i * 1.6)]
    state += [
        ("V12", 398.5), ("V23", 398.0), ("V31", 399.4), ("IN", 0.4), ("F", 50.0),
        ("P", p_tot), ("Q", q_tot), ("S", s_tot), ("PF", round(p_tot / s_tot, 2)),
        ("P_MAX", p_tot * 1.8), ("P_MIN", p_tot * 0.2), ("Q_MAX", q_tot * 1.8), ("Q_MIN", -q_tot * 0.1),
        ("S_MAX", s_tot * 1.8), ("S_MIN", s_tot * 0.2), ("PF_MAX", 0.97), ("PF_MIN", -0.85),
        ("F_MAX", 50.12), ("F_MIN", 49.87),
        ("DP", p_tot * 0.95), ("DP_PREV", p_tot * 0.9), ("DP_MAX", p_tot * 1.6), ("DP_MAXNEG", -0.4),
        ("DQ", q_tot * 0.95), ("DQ_PREV", q_tot * 0.9), ("DQ_MAX", q_tot * 1.6), ("DQ_MAXNEG", -0.2),
        ("DS", s_tot * 0.95), ("DS_MAX", s_tot * 1.6),
        ("E_IMP", 12234567), ("E_EXP", 1500), ("E_IND", 3456789), ("E_CAP", 234567),
        ("G_IMP", 45678), ("G_EXP", 0), ("G_IND", 1234), ("G_CAP", 56),
        ("H_IMP", 1234 + 56 / 60 + 7 / 3600), ("H_EXP", 12.5),
    ]
    return state


def _s32(value):
    return value - (1 << 32) if value & 0x80000000 else value


def _check(value, low, high, name):
    if not low <= value <= high:
        raise MeterError(f"{name}: {value} does not fit its register ({low}..{high})")
    return value


class Orb41Store:
    """The ORB41's memory, as the Modbus peer's store (see modbus_peer.py).

    Addresses given to exists/read/write/set are wire addresses; table and
    unit are not told apart (one memory that function 4 reads and function
    16 writes; the unit is checked by has_unit), except for the units of
    neighbours, which answer only their own reads."""

    FUNCTIONS = FUNCTIONS

    def __init__(self):
        self.reset()

    def reset(self):
        self.base = 0
        self.regs = dict.fromkeys(MAP, 0)
        self.short = 0
        self.neighbours = {}  # unit -> {(address, count): registers or None for an exception}
        for name, value in _default_state():
            self.set_quantity(name, value)

    # --- the Modbus side -------------------------------------------------

    def has_unit(self, unit):
        return self._is_meter(unit) or unit in self.neighbours

    def _is_meter(self, unit):
        return unit == self.regs[206] & 0xFF

    def _is_neighbour(self, unit):
        return not self._is_meter(unit) and unit in self.neighbours

    def _neighbour_answer(self, unit, table, address, count):
        """The registers a neighbour answers, or None for an exception; a
        request it leaves unanswered raises the peer's "no such unit"."""
        answer = self.neighbours[unit].get((address, count), _UNANSWERED) if table == "ir" else _UNANSWERED
        if answer is _UNANSWERED:
            raise NoSuchSlaveException(f"unit {unit} leaves this request unanswered")
        return answer

    def _cell(self, wire):
        """'base', a map address, or None for an address the meter lacks."""
        wire &= 0xFFFF
        if wire == 0:
            return "base"
        m = (wire - self.base) & 0xFFFF
        return m if m in self.regs else None

    def _cells(self, address, count):
        return [self._cell(address + 2 * k) for k in range(count)]

    def exists(self, unit, table, address, count):
        if self._is_neighbour(unit):
            return self._neighbour_answer(unit, table, address, count) is not None
        return count > 0 and None not in self._cells(address, count)

    def read(self, unit, table, address, count):
        if self._is_neighbour(unit):
            return list(self._neighbour_answer(unit, table, address, count))
        cells = self._cells(address, count)[: max(0, count - self.short)]
        return [self.base if c == "base" else self.regs[c] for c in cells]

    def write(self, unit, table, address, values):
        if self._is_neighbour(unit):
            self._neighbour_answer(unit, table, address, len(values))
            return
        # Where each value goes is decided before any of them lands, so a
        # block that also writes the base keeps its own addressing.
        for cell, value in zip(self._cells(address, len(values)), values):
            value = int(value) & 0xFFFF
            if cell == "base":
                self.base = value
            elif cell == 218:
                self._command(value)
            else:
                self.regs[cell] = value

    def set(self, unit, table, address, values):
        if not self.exists(unit, table, address, len(values)):
            raise MeterError(f"the meter has no address {address}..{address + 2 * (len(values) - 1)}")
        self.write(unit, table, address, values)

    def _command(self, code):
        if code == 1:
            for a in DEMAND_MAXIMA:
                self.regs[a] = 0
        elif code == 2:
            for high, low, encoding, present, present_encoding in MAXMIN_SOURCES:
                value = self._raw(present, present_encoding)
                self._put_raw(high, encoding, value)
                self._put_raw(low, encoding, value)
        self.regs[218] = 0

    # --- registers and engineering values --------------------------------

    def _raw(self, a, encoding):
        r = self.regs
        if encoding == "u16":
            return r[a]
        if encoding == "s16":
            return r[a] - 0x10000 if r[a] & 0x8000 else r[a]
        if encoding == "s32":
            return _s32((r[a] << 16) | r[a + 2])
        raise AssertionError(encoding)

    def _put_raw(self, a, encoding, value):
        if encoding == "s32":
            v = value & 0xFFFFFFFF
            self.regs[a], self.regs[a + 2] = v >> 16, v & 0xFFFF
        else:
            self.regs[a] = value & 0xFFFF

    def _ratio(self, primary, secondary):
        s = self._raw(secondary, "s16")
        return self._raw(primary, "s32") / s if s else 0.0

    def _factor(self, kind):
        pt = self._ratio(300, 226)
        ct = self._ratio(304, 228)
        k = self._raw(202, "s16")
        return {
            "V": 0.01 * pt, "I": 0.001 * ct, "Ik": 0.001 * k,
            "P": 0.1 * pt * ct / 1000.0, "Pk": 0.1 * pt * k / 1000.0,
        }.get(kind, kind)

    def set_quantity(self, name, value):
        if name == "BASE":
            self.base = _check(int(value), 0, 0xFFFF, name)
            return
        if name not in QUANTITIES:
            raise MeterError(f"unknown quantity {name!r}")
        a, enc, kind = QUANTITIES[name]
        r = self.regs
        if enc in ("u16", "s16", "s32"):
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                raise MeterError(f"{name}: a number is needed")
            factor = self._factor(kind)
            if factor == 0:
                raise MeterError(f"{name}: the ratio it is converted with is 0")
            raw = round(value / factor)
            limits = {"u16": (0, 0xFFFF), "s16": (-0x8000, 0x7FFF), "s32": (-(1 << 31), (1 << 31) - 1)}[enc]
            self._put_raw(a, enc, _check(raw, *limits, name))
        elif enc in ("lo", "hi"):
            v = _check(int(value), 0, 0xFF, name)
            r[a] = (r[a] & 0xFF00) | v if enc == "lo" else (r[a] & 0x00FF) | (v << 8)
        elif enc in ("relay_hi", "relay_lo"):
            code = {1: 1, 0: 2}.get(int(value))
            if code is None:
                raise MeterError(f"{name}: 1 (on) or 0 (off)")
            r[a] = (r[a] & 0x00FF) | (code << 8) if enc == "relay_hi" else (r[a] & 0xFF00) | code
        elif enc == "pf":
            v = _check(round(abs(value) * 100), 0, 127, name)
            r[a] = (0x100 if value < 0 else 0) | v
        elif enc == "counter":
            v = int(value)
            high = abs(v) // 1_000_000 * (1 if v >= 0 else -1)
            low = v - 1_000_000 * high
            limits = (-(1 << 31), (1 << 31) - 1)
            self._put_raw(a, "s32", _check(low, *limits, name))
            self._put_raw(a + 4, "s32", _check(high, *limits, name))
        elif enc == "hours":
            seconds = round(float(value) * 3600)
            h, rest = divmod(_check(seconds, 0, 0xFFFF * 3600 + 3599, name), 3600)
            m, s = divmod(rest, 60)
            self._put_raw(a, "s32", (h << 16) | (m << 8) | s)
        elif enc == "text4":
            data = str(value).encode("latin-1")[:4].ljust(4, b"\0")
            r[a], r[a + 2] = (data[0] << 8) | data[1], (data[2] << 8) | data[3]
        elif enc == "ip":
            if isinstance(value, str):
                octets = [int(x) for x in value.split(".")]
                if len(octets) != 4 or any(not 0 <= x <= 255 for x in octets):
                    raise MeterError(f"{name}: a.b.c.d")
                v = (octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3]
            else:
                v = _check(int(value), 0, 0xFFFFFFFF, name)
            self._put_raw(a, "s32", v)
        elif enc == "float":
            hi, lo = struct.unpack(">HH", struct.pack(">f", float(value)))
            r[a], r[a + 2] = hi, lo

    def get_quantity(self, name):
        if name == "BASE":
            return self.base
        if name not in QUANTITIES:
            raise MeterError(f"unknown quantity {name!r}")
        a, enc, kind = QUANTITIES[name]
        r = self.regs
        if enc in ("u16", "s16", "s32"):
            value = self._raw(a, enc) * self._factor(kind)
            return value if isinstance(kind, str) or kind != 1 else int(value)
        if enc == "lo":
            return r[a] & 0xFF
        if enc == "hi":
            return r[a] >> 8
        if enc in ("relay_hi", "relay_lo"):
            code = r[a] >> 8 if enc == "relay_hi" else r[a] & 0xFF
            return {1: 1, 2: 0}.get(code)
        if enc == "pf":
            return (r[a] & 0xFF) * 0.01 * (-1 if r[a] >> 8 else 1)
        if enc == "counter":
            return self._raw(a, "s32") + 1_000_000 * self._raw(a + 4, "s32")
        if enc == "hours":
            v = self._raw(a, "s32") & 0xFFFFFFFF
            return (v >> 16) + ((v >> 8) & 0xFF) / 60 + (v & 0xFF) / 3600
        if enc == "text4":
            return bytes([r[a] >> 8, r[a] & 0xFF, r[a + 2] >> 8, r[a + 2] & 0xFF]).split(b"\0")[0].decode("latin-1")
        if enc == "ip":
            v = self._raw(a, "s32") & 0xFFFFFFFF
            return ".".join(str((v >> s) & 0xFF) for s in (24, 16, 8, 0))
        if enc == "float":
            return struct.unpack(">f", struct.pack(">HH", r[a], r[a + 2]))[0]
        raise AssertionError(enc)

    # --- the control command ---------------------------------------------

    def _address(self, fields, key):
        address = fields.get("address")
        if not isinstance(address, int) or isinstance(address, bool):
            raise MeterError(f'{key}: "address" must be an integer')
        return address

    def _set_neighbour(self, fields):
        if not isinstance(fields, dict) or set(fields) - {"unit", "answers"}:
            raise MeterError('"neighbour" is {"unit":U,"answers":{READ:ANSWER,...}}')
        unit = fields.get("unit")
        if not isinstance(unit, int) or isinstance(unit, bool) or not 1 <= unit <= MAX_UNIT:
            raise MeterError(f'neighbour: "unit" must be an integer from 1 to {MAX_UNIT}')
        if self._is_meter(unit):
            raise MeterError(f"neighbour: unit {unit} is the meter's own")
        answers = fields.get("answers", {})
        if not isinstance(answers, dict):
            raise MeterError('neighbour: "answers" is an object of READ: ANSWER')
        reads = {}
        for name, answer in answers.items():
            if name not in PROBE_READS:
                raise MeterError(f"neighbour: unknown read {name!r} (one of {', '.join(PROBE_READS)})")
            address, count = PROBE_READS[name]
            if answer == "exception":
                reads[(address, count)] = None
            elif (isinstance(answer, list) and len(answer) == count
                  and all(isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 0xFFFF for v in answer)):
                reads[(address, count)] = list(answer)
            else:
                raise MeterError(f'neighbour: {name} answers "exception" or {count} registers from 0 to 65535')
        if reads:
            self.neighbours[unit] = reads
        else:
            self.neighbours.pop(unit, None)

    def command(self, cmd):
        """The "orb41" control command; None for any other command."""
        if cmd.get("cmd") != "orb41":
            return None
        known = {"cmd", "reset", "raw", "set", "short", "neighbour", "get", "read"}
        if set(cmd) - known:
            raise MeterError(f"unknown keys {sorted(set(cmd) - known)}")
        result = {}
        if cmd.get("reset"):
            self.reset()
        if "raw" in cmd:
            fields = cmd["raw"]
            if not isinstance(fields, dict):
                raise MeterError('"raw" is {"address":A,"values":[...]}')
            address = self._address(fields, "raw")
            values = fields.get("values")
            if not isinstance(values, list) or not values:
                raise MeterError('raw: "values" must be a non-empty list')
            cells = [address + 2 * k for k in range(len(values))]
            if any(c not in self.regs for c in cells):
                raise MeterError(f"raw: the map has no address among {cells}")
            for c, v in zip(cells, values):
                if not isinstance(v, int) or not 0 <= v <= 0xFFFF:
                    raise MeterError("raw: values are integers from 0 to 65535")
                self.regs[c] = v
        if "set" in cmd:
            values = cmd["set"]
            if not isinstance(values, dict):
                raise MeterError('"set" is an object of name: value')
            for name, value in values.items():
                self.set_quantity(name, value)
        if "short" in cmd:
            short = cmd["short"]
            if not isinstance(short, int) or isinstance(short, bool) or short < 0:
                raise MeterError('"short" must be an integer from 0 on')
            self.short = short
        if "neighbour" in cmd:
            self._set_neighbour(cmd["neighbour"])
        if "get" in cmd:
            names = cmd["get"]
            if not isinstance(names, list):
                raise MeterError('"get" is a list of names')
            result["values"] = {name: self.get_quantity(name) for name in names}
        if "read" in cmd:
            fields = cmd["read"]
            if not isinstance(fields, dict):
                raise MeterError('"read" is {"address":A,"count":N}')
            address = self._address(fields, "read")
            count = fields.get("count")
            if not isinstance(count, int) or count < 1:
                raise MeterError('read: "count" must be a positive integer')
            cells = [address + 2 * k for k in range(count)]
            if any(c not in self.regs for c in cells):
                raise MeterError(f"read: the map has no address among {cells}")
            result["registers"] = [self.regs[c] for c in cells]
        return result


if __name__ == "__main__":
    import modbus_peer  # noqa: E402 (the server, beside this script)

    modbus_peer.main(Orb41Store, "Simulated ORB41 meter.")
