"""What the simulated meters of the device families share (kurb_meter.py,
zen41_meter.py, floatmap_meter.py): the encodings of floats, 32-bit values
and texts in 16-bit registers, checks of control-command fields, and
RegisterMeter, a store for modbus_peer.py that holds one register memory
(function 4 reads what function 16 writes) and, where the meter has them,
coils.

Run nothing from here; each meter is a script of its own.
"""

import struct

MAX_UNIT = 247


class MeterError(ValueError):
    """A control command the meter cannot carry out."""


# --- encodings -------------------------------------------------------------


def float_registers(value, swap=False):
    """The two registers of an IEEE 754 single, high word first unless swapped."""
    high, low = struct.unpack(">HH", struct.pack(">f", float(value)))
    return [low, high] if swap else [high, low]


def registers_float(registers, swap=False):
    high, low = (registers[1], registers[0]) if swap else (registers[0], registers[1])
    return struct.unpack(">f", struct.pack(">HH", high, low))[0]


def u32_registers(value, swap=False):
    value = int(value) & 0xFFFFFFFF
    high, low = value >> 16, value & 0xFFFF
    return [low, high] if swap else [high, low]


def registers_u32(registers, swap=False):
    high, low = (registers[1], registers[0]) if swap else (registers[0], registers[1])
    return (high << 16) | low


def registers_s32(registers):
    value = registers_u32(registers)
    return value - (1 << 32) if value & 0x80000000 else value


def text_registers(text, count):
    """`count` registers holding the text's bytes (Latin-1), two to a register,
    high byte first, padded with zero bytes; a longer text is refused."""
    data = str(text).encode("latin-1")
    if len(data) > 2 * count:
        raise MeterError(f"text {text!r} is longer than {2 * count} bytes")
    data = data.ljust(2 * count, b"\0")
    return [(data[2 * k] << 8) | data[2 * k + 1] for k in range(count)]


def registers_text(registers):
    """The registers' bytes up to the first zero byte."""
    data = b"".join(bytes([r >> 8, r & 0xFF]) for r in registers)
    return data.split(b"\0")[0].decode("latin-1")


# --- checks of control-command fields -------------------------------------


def check_int(value, low, high, what):
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise MeterError(f"{what} must be an integer from {low} to {high}")
    return value


def check_number(value, what):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise MeterError(f"{what} must be a number")
    return value


def check_object(value, what, shape):
    if not isinstance(value, dict):
        raise MeterError(f"{what} is {shape}")
    return value


def address_key(key, what):
    """A JSON object key that names a register: a decimal number."""
    try:
        address = int(key, 10)
    except (TypeError, ValueError):
        raise MeterError(f"{what}: {key!r} is not a register number") from None
    return check_int(address, 0, 0xFFFF, what)


# --- a meter with one register memory --------------------------------------


class RegisterMeter:
    """A meter's memory as the Modbus peer's store (see modbus_peer.py).

    A subclass names its control command (NAME), the functions it serves
    (FUNCTIONS), its registers (REGISTERS, map addresses) and coils (COILS),
    the map address whose low byte is its unit address (UNIT_REGISTER), and
    whether map addresses are sent plus a register base held in absolute
    register 0 (WITH_BASE). Tables "ir" and "hr" are one memory; "co" are the
    coils. It fills its state at start in defaults() and may act on a write
    in written(address) and coil_written(address).

    Faults a test sets: "short" (every register read answers that many
    registers fewer, in a correct frame) and "refuse" (every request to the
    meter answered with exception 2); the peer's own "silent" stops answers.
    """

    NAME = None
    FUNCTIONS = (4, 16)
    REGISTERS = frozenset()
    COILS = frozenset()
    UNIT_REGISTER = None
    WITH_BASE = False

    def __init__(self):
        self.reset()

    def reset(self):
        self.base = 0
        self.regs = dict.fromkeys(self.REGISTERS, 0)
        self.coils = dict.fromkeys(self.COILS, 0)
        self.short = 0
        self.refuse = False
        self.defaults()

    def defaults(self):
        pass

    def written(self, address):
        pass

    def coil_written(self, address):
        pass

    # --- the Modbus side ---------------------------------------------------

    def has_unit(self, unit):
        return unit == self.regs[self.UNIT_REGISTER] & 0xFF

    def _cell(self, wire):
        """'base', a map address, or None for an address the meter lacks."""
        wire &= 0xFFFF
        if self.WITH_BASE:
            if wire == 0:
                return "base"
            wire = (wire - self.base) & 0xFFFF
        return wire if wire in self.regs else None

    def _cells(self, address, count):
        return [self._cell(address + k) for k in range(count)]

    def exists(self, unit, table, address, count):
        if self.refuse or count <= 0:
            return False
        if table == "co":
            return all(a in self.coils for a in range(address, address + count))
        if table == "di":
            return False
        return None not in self._cells(address, count)

    def read(self, unit, table, address, count):
        if table == "co":
            return [self.coils[a] for a in range(address, address + count)]
        cells = self._cells(address, count)[: max(0, count - self.short)]
        return [self.base if c == "base" else self.regs[c] for c in cells]

    def write(self, unit, table, address, values):
        if table == "co":
            for k, value in enumerate(values):
                self.coils[address + k] = 1 if value else 0
                self.coil_written(address + k)
            return
        # Where each value goes is decided before any of them lands, so a
        # block that also writes the base keeps its own addressing.
        cells = self._cells(address, len(values))
        for cell, value in zip(cells, values):
            if cell == "base":
                self.base = int(value) & 0xFFFF
            else:
                self.regs[cell] = int(value) & 0xFFFF
        for cell in cells:
            if cell != "base":
                self.written(cell)

    def set(self, unit, table, address, values):
        """The peer's "set" command: wire registers or coils as they stand."""
        if table in ("ir", "hr") and None in self._cells(address, len(values)):
            raise MeterError(f"the meter has no address {address}..{address + len(values) - 1}")
        if table == "co" and any(a not in self.coils for a in range(address, address + len(values))):
            raise MeterError(f"the meter has no coil {address}..{address + len(values) - 1}")
        if table == "di":
            raise MeterError("the meter has no discrete inputs")
        self.write(unit, table, address, values)

    # --- the control command ---------------------------------------------

    def _map_cells(self, address, count, what):
        cells = list(range(address, address + count))
        missing = [c for c in cells if c not in self.regs]
        if missing:
            raise MeterError(f"{what}: the map has no register {missing[0]}")
        return cells

    def raw(self, address, values):
        """Registers at map addresses (before any base), as they are."""
        for v in values:
            check_int(v, 0, 0xFFFF, "a register")
        for cell, v in zip(self._map_cells(address, len(values), "raw"), values):
            self.regs[cell] = v

    def registers(self, address, count):
        return [self.regs[c] for c in self._map_cells(address, count, "read")]

    def own_keys(self):
        """The keys of the meter's own in its control command."""
        return set()

    def own_command(self, cmd, result):
        """Acts on the meter's own keys, adding what they return to `result`."""

    def command(self, cmd):
        """The meter's control command; None for any other command."""
        if cmd.get("cmd") != self.NAME:
            return None
        known = {"cmd", "reset", "raw", "read", "short", "refuse"} | ({"base"} if self.WITH_BASE else set())
        known |= self.own_keys()
        if set(cmd) - known:
            raise MeterError(f"unknown keys {sorted(set(cmd) - known)}")
        result = {}
        if cmd.get("reset"):
            self.reset()
        if "base" in cmd:
            self.base = check_int(cmd["base"], 0, 0xFFFF, '"base"')
        if "raw" in cmd:
            fields = check_object(cmd["raw"], '"raw"', '{"address":A,"values":[...]}')
            values = fields.get("values")
            if not isinstance(values, list) or not values:
                raise MeterError('raw: "values" must be a non-empty list')
            self.raw(check_int(fields.get("address"), 0, 0xFFFF, 'raw: "address"'), values)
        if "short" in cmd:
            self.short = check_int(cmd["short"], 0, 125, '"short"')
        if "refuse" in cmd:
            if not isinstance(cmd["refuse"], bool):
                raise MeterError('"refuse" must be true or false')
            self.refuse = cmd["refuse"]
        self.own_command(cmd, result)
        if "read" in cmd:
            fields = check_object(cmd["read"], '"read"', '{"address":A,"count":N}')
            address = check_int(fields.get("address"), 0, 0xFFFF, 'read: "address"')
            count = check_int(fields.get("count"), 1, 0x10000 - address, 'read: "count"')
            result["registers"] = self.registers(address, count)
        return result
