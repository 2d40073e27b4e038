#!/usr/bin/python3
"""Simulated ELT8 meter with its expansion-module areas: the generic Modbus
peer (modbus_peer.py) serving the ELT8's store.

Run with /usr/bin/python3 (python3-pymodbus):

    elt8_meter.py --serial DEVICE [--baud N]
    elt8_meter.py --tcp rtu|mbap [--port N]

One line, as modbus_peer.py serves it: "READY <port>", then the peer's
control lines (set, get, silent, delay, log, clear_log, quit) and the ELT8
command below.

The meter
---------
- It answers one unit address, 1 unless the control command moves it.
- Input registers (function 4) and holding registers (function 3) are two
  tables over one map. They hold the same, except registers 66-73, where
  the input registers hold four floats of their own and the holding
  registers the start of the energies (66-109). Functions 6 and 16 write
  both tables, so a setting written reads back with either function.
- Coils 0-9 (function 5; 1 reads them) are the meter's relay outputs 1-2
  and the outputs of the modules in slots X1-X4; input register 1287 shows
  coil i as its bit i, and a write of 1287 sets the coils from its bits.
- Any other function but 14 and 20 gets exception 1; an address outside the
  map (or a block that reaches one) exception 2.
- Function 14 (the maker's command): unit, 14, guard bytes 0x5A 0xA5, the
  password of register 2050 (high byte first), a command code, 0xFF. Code 2
  clears the maximum demand (286-329), 3 the maxima and minima (178-285), 7
  the data-logging module's records; 1, 5, 6 and any other code are
  acknowledged. The answer echoes the eight bytes. Wrong guard bytes, a
  wrong password or a wrong last byte: exception 3.
- Function 20 (read file record), one sub-request of reference type 6:
  the data-logging module's records as the control command set them; a
  register of the record that was never set: exception 2.

    Registers    Contents                                   Names
    6-65         30 instantaneous floats                     V1 V2 V3 V12 V23 V31 IL1
                                                             IL2 IL3 IFN P1 P2 P3 P123
                                                             Q1 Q2 Q3 Q123 S1 S2 S3 S123
                                                             PF1 PF2 PF3 PF FR VFMEDIA
                                                             VLMEDIA IMEDIA
    66-73        input: 4 floats; holding: energies          VIRT1 .. VIRT4 (input)
    66-109       22 energy and time values (floats; 9, 10,   E1 .. E22
                 20 and 21 signed 32-bit)
    110-471      tariff counters, maxima and minima, demand,
                 costs, CO2 (floats; no 330-335)
    496-499      date and time (KT1)
    512-917      quality, THD and harmonics, spectrum
    1286         module input states (4 bits per slot)       INPUTS
    1287         output states (the coils)
    1288-1351    module status and input values
    1888-1927    firmware versions
    2048-2049    modules fitted                              MODULES1 MODULES2
    2050-2071    basic configuration (2050 the password)     PASSWORD
    2080-2143    tariff cost and CO2 settings (u16 / 100)
    2144-2207    KT5 configuration
    2224-2227    maximum-demand configuration
    2236-2251    module input and KT4 configuration
    2252-2341    relay configuration: the meter's, then slots X1-X4
    2342-2569    KT11, KT12 (KT10 at 2355) and KT13 settings

Control command
---------------
    {"cmd":"elt8", "reset":true, "unit":U,
                   "raw":{"address":A,"values":[r0,r1,...],"table":"ir"|"hr"},
                   "set":{"V1":230.0,...}, "get":["V1",...],
                   "read":{"address":A,"count":N,"table":"ir"|"hr"},
                   "records":{"file":F,"record":R,"values":[r0,...]},
                   "coils":[c0,...,c9]}

Every key is optional; they act in this order. "raw" writes registers A,
A+1, ... into one table, or into both without "table" (as function 16
does); "set" sets values by name; "get" answers "values" {name: value};
"read" answers "registers" from one table (input by default); "records"
sets registers R, R+1, ... of file F of the data-logging module; "coils"
sets the ten coils.

Default state: a running meter, about 230 V and 5 A per phase at 50 Hz,
non-zero counters and settings, password 1234, unit 1.
"""

import struct

import modbus_peer
from orb41qx_meter import GUARD, CommandRequest
from pymodbus.pdu import ModbusExceptions, ModbusRequest, ModbusResponse

FUNCTIONS = (1, 3, 4, 5, 6, 14, 16, 20)
COILS = 10
OUTPUTS = 1287
KT1_CLEAR = 7
MAX_RECORD = 124


class MeterError(ValueError):
    """A control command the meter cannot carry out."""


def _ranges(*spans):
    cells = set()
    for low, high in spans:
        cells.update(range(low, high + 1))
    return cells


MAP = _ranges((6, 329), (336, 471), (496, 499), (512, 917), (1286, 1351), (1888, 1927), (2048, 2071),
              (2080, 2207), (2224, 2227), (2236, 2569))

INSTANT = ["V1", "V2", "V3", "V12", "V23", "V31", "IL1", "IL2", "IL3", "IFN", "P1", "P2", "P3", "P123", "Q1", "Q2",
           "Q3", "Q123", "S1", "S2", "S3", "S123", "PF1", "PF2", "PF3", "PF", "FR", "VFMEDIA", "VLMEDIA", "IMEDIA"]
ENERGY_INTEGERS = (9, 10, 20, 21)


def _names():
    """name -> (table or None for both, first register, "f" float, "i"
    signed 32-bit or "w" one word)."""
    names = {}
    for i, name in enumerate(INSTANT):
        names[name] = (None, 6 + 2 * i, "f")
    for k in range(4):
        names[f"VIRT{k + 1}"] = ("ir", 66 + 2 * k, "f")
    for k in range(22):
        names[f"E{k + 1}"] = ("hr", 66 + 2 * k, "i" if k in ENERGY_INTEGERS else "f")
    names.update({"INPUTS": (None, 1286, "w"), "MODULES1": (None, 2048, "w"), "MODULES2": (None, 2049, "w"),
                  "PASSWORD": (None, 2050, "w")})
    return names


NAMES = _names()
CLEARS = {2: range(286, 330), 3: range(178, 286)}


def _default_state():
    values = dict(zip(INSTANT, [230.1, 229.8, 230.4, 398.6, 398.1, 399.0, 5.1, 4.9, 5.0, 0.2, 1.05, 1.01, 1.04, 3.1,
                                0.5, 0.49, 0.5, 1.49, 1.17, 1.13, 1.15, 3.45, 0.9, 0.89, 0.9, 0.9, 50.0, 230.1,
                                398.6, 5.0]))
    values.update({"VIRT1": 3.1, "VIRT2": 1.49, "VIRT3": 3.45, "VIRT4": 0.9})
    for k in range(22):
        values[f"E{k + 1}"] = 86400 * (k + 1) if k in ENERGY_INTEGERS else 12345.5 + k
    values.update({"INPUTS": 0x0000, "MODULES1": 0x0602, "MODULES2": 0x0709, "PASSWORD": 1234})
    return values


def _float_words(value):
    bits = struct.unpack(">I", struct.pack(">f", float(value)))[0]
    return [bits >> 16, bits & 0xFFFF]


def _words_float(high, low):
    return struct.unpack(">f", struct.pack(">I", high << 16 | low))[0]


def _int_list(values, low, high, what):
    if not isinstance(values, list) or not values:
        raise MeterError(f"{what}: a non-empty list is needed")
    if any(not isinstance(v, int) or isinstance(v, bool) or not low <= v <= high for v in values):
        raise MeterError(f"{what}: integers from {low} to {high} are needed")
    return values


class Elt8Store:
    """The ELT8's memory as the Modbus peer's store."""

    FUNCTIONS = FUNCTIONS

    def __init__(self):
        self.reset()

    def reset(self):
        self.unit = 1
        self.regs = {"ir": dict.fromkeys(MAP, 0), "hr": dict.fromkeys(MAP, 0)}
        self.coils = [0] * COILS
        self.records = {}  # file -> register -> value
        for address in MAP:
            value = (address * 7) & 0xFFFF
            self.regs["ir"][address] = self.regs["hr"][address] = value
        for name, value in _default_state().items():
            self.set_quantity(name, value)

    # --- registers ----------------------------------------------------------

    def register(self, table, address):
        if address == OUTPUTS:
            return sum(bit << i for i, bit in enumerate(self.coils))
        return self.regs[table][address]

    def put_register(self, table, address, value):
        value = int(value) & 0xFFFF
        if address == OUTPUTS:
            self.coils = [(value >> i) & 1 for i in range(COILS)]
        for t in (table,) if table else ("ir", "hr"):
            self.regs[t][address] = value

    # --- the Modbus side (modbus_peer's store interface) --------------------

    def has_unit(self, unit):
        return unit == self.unit

    def exists(self, unit, table, address, count):
        if count <= 0:
            return False
        if table == "co":
            return 0 <= address and address + count <= COILS
        return table in self.regs and all(a in MAP for a in range(address, address + count))

    def read(self, unit, table, address, count):
        if table == "co":
            return self.coils[address:address + count]
        return [self.register(table, a) for a in range(address, address + count)]

    def write(self, unit, table, address, values):
        if table == "co":
            for i, value in enumerate(values):
                self.coils[address + i] = 1 if value else 0
            return
        for i, value in enumerate(values):
            self.put_register(None, address + i, value)

    def set(self, unit, table, address, values):
        if not self.exists(unit, table, address, len(values)):
            raise MeterError(f"the meter has no {table} among {address}..{address + len(values) - 1}")
        self.write(unit, table, address, values)

    def command14(self, guard, password, code, tail):
        """None when done, else the exception code."""
        if tuple(guard) != GUARD or tail != 0xFF or password != self.regs["ir"][2050]:
            return ModbusExceptions.IllegalValue
        if code == KT1_CLEAR:
            self.records.clear()
        for address in CLEARS.get(code, ()):
            self.put_register(None, address, 0)
        return None

    def file_record(self, file_number, record, length):
        """The record's registers, or None when one was never set."""
        cells = self.records.get(file_number, {})
        wanted = range(record, record + length)
        if length < 1 or any(r not in cells for r in wanted):
            return None
        return [cells[r] for r in wanted]

    # --- values by name -------------------------------------------------

    def set_quantity(self, name, value):
        if name not in NAMES:
            raise MeterError(f"unknown name {name!r}")
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            raise MeterError(f"{name}: a number is needed")
        table, first, kind = NAMES[name]
        if kind == "f":
            words = _float_words(value)
        elif kind == "i":
            if int(value) != value or not -0x80000000 <= value <= 0x7FFFFFFF:
                raise MeterError(f"{name}: a signed 32-bit integer is needed")
            bits = int(value) & 0xFFFFFFFF
            words = [bits >> 16, bits & 0xFFFF]
        else:
            if int(value) != value or not 0 <= value <= 0xFFFF:
                raise MeterError(f"{name}: an integer from 0 to 65535 is needed")
            words = [int(value)]
        for i, word in enumerate(words):
            self.put_register(table, first + i, word)

    def get_quantity(self, name):
        if name not in NAMES:
            raise MeterError(f"unknown name {name!r}")
        table, first, kind = NAMES[name]
        table = table or "ir"
        if kind == "w":
            return self.register(table, first)
        high, low = self.register(table, first), self.register(table, first + 1)
        if kind == "f":
            return _words_float(high, low)
        bits = high << 16 | low
        return bits - 0x100000000 if bits & 0x80000000 else bits

    def _raw(self, fields):
        address, table = fields.get("address"), fields.get("table")
        values = _int_list(fields.get("values"), 0, 0xFFFF, "raw")
        if not isinstance(address, int) or table not in (None, "ir", "hr"):
            raise MeterError('"raw" is {"address":A,"values":[...]} with an optional "table" of "ir" or "hr"')
        if not self.exists(self.unit, "ir", address, len(values)):
            raise MeterError(f"the meter has no register among {address}..{address + len(values) - 1}")
        for i, value in enumerate(values):
            self.put_register(table, address + i, value)

    def _records(self, fields):
        file_number, record = fields.get("file"), fields.get("record")
        values = _int_list(fields.get("values"), 0, 0xFFFF, "records")
        if not isinstance(file_number, int) or not isinstance(record, int) or not 0 <= record <= 0xFFFF:
            raise MeterError('"records" is {"file":F,"record":R,"values":[...]}')
        cells = self.records.setdefault(file_number, {})
        for i, value in enumerate(values):
            cells[record + i] = value

    def command(self, cmd):
        if cmd.get("cmd") != "elt8":
            return None
        result = {}
        if cmd.get("reset"):
            self.reset()
        if "unit" in cmd:
            unit = cmd["unit"]
            if not isinstance(unit, int) or not 1 <= unit <= 247:
                raise MeterError('"unit" must be an integer from 1 to 247')
            self.unit = unit
        if "raw" in cmd:
            self._raw(cmd["raw"])
        for name, value in (cmd.get("set") or {}).items():
            self.set_quantity(name, value)
        if "get" in cmd:
            result["values"] = {name: self.get_quantity(name) for name in cmd["get"]}
        if "read" in cmd:
            fields = cmd["read"]
            address, count, table = fields.get("address"), fields.get("count"), fields.get("table", "ir")
            if (not isinstance(address, int) or not isinstance(count, int) or table not in ("ir", "hr")
                    or not self.exists(self.unit, table, address, count)):
                raise MeterError("read: an address range of the map is needed")
            result["registers"] = self.read(self.unit, table, address, count)
        if "records" in cmd:
            self._records(cmd["records"])
        if "coils" in cmd:
            coils = _int_list(cmd["coils"], 0, 1, "coils")
            if len(coils) != COILS:
                raise MeterError(f"coils: {COILS} values are needed")
            self.coils = list(coils)
        return result


# --- Function 20 ---------------------------------------------------------------


class FileRecordResponse(ModbusResponse):
    """Response data length, sub-response length, reference type 6, data."""

    function_code = 20
    _rtu_byte_count_pos = 2

    def __init__(self, registers=(), **kwargs):
        super().__init__(**kwargs)
        self.registers = list(registers)

    def encode(self):
        data = b"".join(struct.pack(">H", r) for r in self.registers)
        return bytes([len(data) + 2, len(data) + 1, 6]) + data

    def decode(self, data):
        self.registers = [struct.unpack(">H", data[i:i + 2])[0] for i in range(3, len(data) - 1, 2)]


class FileRecordRequest(ModbusRequest):
    """Byte count 7, reference type 6, file, record, length."""

    function_code = 20
    _rtu_byte_count_pos = 2

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.fields = None
        self.address = 0
        self.count = 0
        self.values = []

    def encode(self):
        if self.fields is None:
            return b""
        return bytes([7]) + struct.pack(">BHHH", 6, *self.fields)

    def decode(self, data):
        self.fields = None
        if len(data) == 8 and data[0] == 7 and data[1] == 6:
            self.fields = struct.unpack(">HHH", data[2:8])
            self.address, self.count = self.fields[1], self.fields[2]
            self.values = [self.fields[0]]

    def execute(self, context):
        if self.fields is None or not 1 <= self.fields[2] <= MAX_RECORD:
            return self.doException(ModbusExceptions.IllegalValue)
        registers = context.store.file_record(*self.fields)
        if registers is None:
            return self.doException(ModbusExceptions.IllegalAddress)
        return FileRecordResponse(registers)


Elt8Store.REQUESTS = (CommandRequest, FileRecordRequest)


if __name__ == "__main__":
    modbus_peer.main(Elt8Store, "Simulated ELT8 meter.")
