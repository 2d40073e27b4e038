#!/usr/bin/python3
"""Simulated KURB device, with the registers every device of the range
carries: the generic Modbus peer (modbus_peer.py) serving the device's
store.

Run with /usr/bin/python3 (python3-pymodbus), with the peer's command line:

    kurb_meter.py --serial DEVICE [--baud N]
    kurb_meter.py --tcp rtu|mbap [--port N]

The device
----------
Its addresses are absolute (no register base) and name variables rather
than cells of one memory: a read (function 4) is answered only at a
variable's own address and with its own register count, and the same
quantity is read and written at different addresses. A write (function
16) at a write address shows at once at the read address of the same
quantity. Any other address or count gets exception 2, any other function
exception 1.

    Quantity        Read at, registers       Written at, registers
    identity        0x32E4, 1 (low byte)     0x32E4, 1 (0, identity)
                    0x3433, 1 (high byte)    0x04C0, 1 (identity, 0)
    serial number   0x32DA, 5; 0x3431, 5     -
    type            0x32E5, 3; 0x3432, 3     -
    counters        0x3030, 8 (4 x 32-bit)   0x02D0, 8
    voltage setting 0x3531, 2 (float)        0x0072, 2
    current setting 0x3532, 2                0x0076, 2
    energy constant 0x3731, 2                0x00B8, 2
    floats          VFR VFS VFT 0xEE 0xF2 0xF6, IFR IFS IFT 0x132 0x136
                    0x13A, PFR PFS PFT 0x10E 0x112 0x116, PRST 0xDE, QFR QFS
                    QFT 0x11A 0x11E 0x122, QRST 0xE2, SFR SFS SFT 0x126
                    0x12A 0x12E, SRST 0xE6, COSENO 0xEA, FREC 0xFA (2 each)
    block 0x3032, 16   PRST QRST SRST COSENO VFR VFS VFT FREC
    block 0x3931, 24   PFR PFS PFT QFR QFS QFT SFR SFS SFT IFR IFS IFT
    inputs          0x00C7, 1 (low byte)     -
    output type     0x3934, 1 (low byte)     0x3934, 1
    relay           -                        0x3936, 1 (0xFF on, 0 off)
    time            -                        0x0201, 2 (0, 0, BCD, BCD)
    reset           -                        0x3930, 1 (counted)

It answers its identity as unit address (1 at start); a write of either
identity register moves it there at once. Floats are IEEE 754 singles in
two registers, high word first unless the "swap" switch is on; counters are
always high word first. The device holds powers in W, var and VA, the
power factor x 1000 and the frequency x 100.

Control command
---------------
One JSON line, answered by one line as the peer's other commands:

    {"cmd":"kurb", "reset":true, "swap":false,
                   "set":{"PRST":15000,"ID":7,"SERIAL":"ABCDEFGHIJ","C1":5},
                   "short":N, "refuse":true,
                   "get":["PRST","RELAY","TIME","RESETS"]}

Every key is optional; they act in this order: reset (the state at start),
swap, set, short (every read answers N registers fewer), refuse (every
request answered with exception 2), get -> "values". Names: the floats
above and TENAJ, CORAJ, ECONST (the settings); ID, INPUTS, OUT_TYPE (bytes),
RELAY (the low byte written last), C1..C4 (counters), SERIAL (10
characters), TYPE (6), and for get only TIME (the two registers written
last) and RESETS (how many resets were written).
"""

from meter_store import (
    MAX_UNIT,
    MeterError,
    check_int,
    check_number,
    float_registers,
    registers_float,
    registers_text,
    registers_u32,
    text_registers,
    u32_registers,
)

FUNCTIONS = (4, 16)

SINGLE_FLOATS = {
    "VFR": 0x00EE, "VFS": 0x00F2, "VFT": 0x00F6, "IFR": 0x0132, "IFS": 0x0136, "IFT": 0x013A,
    "PFR": 0x010E, "PFS": 0x0112, "PFT": 0x0116, "PRST": 0x00DE, "QFR": 0x011A, "QFS": 0x011E,
    "QFT": 0x0122, "QRST": 0x00E2, "SFR": 0x0126, "SFS": 0x012A, "SFT": 0x012E, "SRST": 0x00E6,
    "COSENO": 0x00EA, "FREC": 0x00FA, "TENAJ": 0x3531, "CORAJ": 0x3532, "ECONST": 0x3731,
}
BLOCKS = {
    0x3032: ("PRST", "QRST", "SRST", "COSENO", "VFR", "VFS", "VFT", "FREC"),
    0x3931: ("PFR", "PFS", "PFT", "QFR", "QFS", "QFT", "SFR", "SFS", "SFT", "IFR", "IFS", "IFT"),
}
FLOAT_WRITES = {0x0072: "TENAJ", 0x0076: "CORAJ", 0x00B8: "ECONST"}
# Write address -> the register count the device takes there.
WRITES = {0x32E4: 1, 0x04C0: 1, 0x02D0: 8, 0x0072: 2, 0x0076: 2, 0x00B8: 2, 0x3934: 1, 0x3936: 1, 0x0201: 2,
          0x3930: 1}
BYTES = ("ID", "INPUTS", "OUT_TYPE", "RELAY")
COUNTERS = ("C1", "C2", "C3", "C4")
TEXTS = {"SERIAL": 10, "TYPE": 6}


class KurbStore:
    """The device's variables, as the Modbus peer's store (see
    modbus_peer.py). Tables "ir" and "hr" are told apart only by the
    function that reaches them: reads and writes have maps of their own."""

    FUNCTIONS = FUNCTIONS

    def __init__(self):
        self.reset()

    def reset(self):
        self.swap = False
        self.short = 0
        self.refuse = False
        self.values = {}
        phases = ((230.1, 5.2, 0.90), (229.8, 4.8, 0.92), (231.0, 5.0, 0.88))
        for p, (v, i, pf) in zip("RST", phases):
            s = v * i
            self.values.update({f"VF{p}": v, f"IF{p}": i, f"PF{p}": s * pf, f"QF{p}": s * (1 - pf * pf) ** 0.5,
                                f"SF{p}": s})
        for q in "PQS":
            self.values[f"{q}RST"] = sum(self.values[f"{q}F{p}"] for p in "RST")
        self.values.update(COSENO=900.0, FREC=5000.0, TENAJ=400.0, CORAJ=5.0, ECONST=1.0)
        self.values.update(ID=1, INPUTS=0, OUT_TYPE=1, RELAY=0, C1=123456, C2=1500, C3=34567, C4=2345,
                           SERIAL="KU00012345", TYPE="KURB01")
        self.time = [0, 0]
        self.resets = 0

    # --- the variables -------------------------------------------------------

    def _floats(self, names):
        out = []
        for name in names:
            out += float_registers(self.values[name], self.swap)
        return out

    def _reads(self):
        """Read address -> (count, the registers answered)."""
        v = self.values
        counters = []
        for name in COUNTERS:
            counters += u32_registers(v[name])
        reads = {
            0x32E4: [v["ID"]], 0x3433: [v["ID"] << 8],
            0x32DA: text_registers(v["SERIAL"], 5), 0x3431: text_registers(v["SERIAL"], 5),
            0x32E5: text_registers(v["TYPE"], 3), 0x3432: text_registers(v["TYPE"], 3),
            0x3030: counters, 0x00C7: [v["INPUTS"]], 0x3934: [v["OUT_TYPE"]],
        }
        for name, address in SINGLE_FLOATS.items():
            reads[address] = self._floats([name])
        for address, names in BLOCKS.items():
            reads[address] = self._floats(names)
        return reads

    def _write(self, address, values):
        """Stores a write at its write address (one of WRITES, with its count)."""
        v = self.values
        if address in (0x32E4, 0x04C0):
            v["ID"] = values[0] & 0xFF if address == 0x32E4 else values[0] >> 8
        elif address == 0x02D0:
            for k, name in enumerate(COUNTERS):
                v[name] = registers_u32(values[2 * k: 2 * k + 2])
        elif address in FLOAT_WRITES:
            v[FLOAT_WRITES[address]] = registers_float(values, self.swap)
        elif address == 0x3934:
            v["OUT_TYPE"] = values[0] & 0xFF
        elif address == 0x3936:
            v["RELAY"] = values[0] & 0xFF
        elif address == 0x0201:
            self.time = list(values)
        elif address == 0x3930:
            self.resets += 1

    # --- the Modbus side -----------------------------------------------------

    def has_unit(self, unit):
        return unit == self.values["ID"]

    def exists(self, unit, table, address, count):
        if self.refuse:
            return False
        if table == "ir":
            return len(self._reads().get(address, ())) == count
        if table == "hr":
            return WRITES.get(address) == count
        return False

    def read(self, unit, table, address, count):
        return self._reads()[address][: max(0, count - self.short)]

    def write(self, unit, table, address, values):
        self._write(address, [int(x) & 0xFFFF for x in values])

    def set(self, unit, table, address, values):
        raise MeterError('the KURB is set by name: {"cmd":"kurb","set":{...}}')

    # --- the control command -------------------------------------------------

    def _set(self, name, value):
        if name in SINGLE_FLOATS:
            self.values[name] = float(check_number(value, name))
        elif name == "ID":
            self.values[name] = check_int(value, 1, MAX_UNIT, name)
        elif name in BYTES:
            self.values[name] = check_int(value, 0, 0xFF, name)
        elif name in COUNTERS:
            self.values[name] = check_int(value, 0, 0xFFFFFFFF, name)
        elif name in TEXTS:
            if not isinstance(value, str):
                raise MeterError(f"{name} is a text")
            text_registers(value, TEXTS[name] // 2)  # refuses a text too long
            self.values[name] = value
        else:
            raise MeterError(f"unknown name {name!r}")

    def _get(self, name):
        if name == "TIME":
            return list(self.time)
        if name == "RESETS":
            return self.resets
        if name in TEXTS:
            return registers_text(text_registers(self.values[name], TEXTS[name] // 2))
        if name not in self.values:
            raise MeterError(f"unknown name {name!r}")
        return self.values[name]

    def command(self, cmd):
        """The "kurb" control command; None for any other command."""
        if cmd.get("cmd") != "kurb":
            return None
        known = {"cmd", "reset", "swap", "set", "short", "refuse", "get"}
        if set(cmd) - known:
            raise MeterError(f"unknown keys {sorted(set(cmd) - known)}")
        result = {}
        if cmd.get("reset"):
            self.reset()
        for key in ("swap", "refuse"):
            if key in cmd:
                if not isinstance(cmd[key], bool):
                    raise MeterError(f'"{key}" must be true or false')
                setattr(self, key, cmd[key])
        if "set" in cmd:
            if not isinstance(cmd["set"], dict):
                raise MeterError('"set" is an object of name: value')
            for name, value in cmd["set"].items():
                self._set(name, value)
        if "short" in cmd:
            self.short = check_int(cmd["short"], 0, 125, '"short"')
        if "get" in cmd:
            if not isinstance(cmd["get"], list):
                raise MeterError('"get" is a list of names')
            result["values"] = {name: self._get(name) for name in cmd["get"]}
        return result


if __name__ == "__main__":
    import modbus_peer  # noqa: E402 (the server, beside this script)

    modbus_peer.main(KurbStore, "Simulated KURB device.")
