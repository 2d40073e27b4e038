#!/usr/bin/python3
"""Simulated ZEN41 meter: the generic Modbus peer (modbus_peer.py) serving
the meter's store.

Run with /usr/bin/python3 (python3-pymodbus), with the peer's command line:

    zen41_meter.py --serial DEVICE [--baud N]
    zen41_meter.py --tcp rtu|mbap [--port N]

The meter
---------
- Absolute addresses, no register base. Function 4 reads what function 16
  writes (one register memory); function 5 writes one coil and function 1
  reads coils; any other function gets exception 1, an address outside the
  map exception 2.
- It answers the unit address held in the low byte of register 1000 (1 at
  start); a write of 1000 moves it there at once. The speed code is the
  high byte of 1001.
- Measured values are signed 32-bit pairs, high word first, in tenths,
  hundredths or thousandths as the driver divides them.

    Registers            Content
    0 .. 85              instantaneous pairs (voltages, currents, powers,
                         power factors, frequency, line voltages, THD,
                         counters 60 62 64 68, apparent powers, neutral
                         current 72, temperature 80, demand 68 82 84)
    96 .. 181            maxima: the pair at r + 96 for the value at r
    192 .. 277           minima: the pair at r + 192
    500 .. 589           current spectra L1, L2, L3 (15 pairs each)
    686 .. 775           voltage spectra L1, L2, L3
    1000 .. 1002         identity (low byte of 1000), speed code (high byte
                         of 1001)
    1100 .. 1105         transformer settings
    1150 .. 1155, 1200 .. 1205   alarms 1 and 2
    1250, 1251           demand configuration
    1400 .. 1402         device type, 6 characters
    10000, 10001         serial number (unsigned 32-bit)

    Coils                Content
    0, 1                 relays 1 and 2
    2000                 written off: the meter restarts (counted)
    2101                 written on: demand values 68, 82, 84 become 0
    2102                 written on: each maximum and minimum (for the
                         values at 0 to 32, 36, 40 to 46, 66, 72) becomes the
                         present value
    2104                 written on: the demand maxima 164, 178, 180 become 0
    10000 .. 10095       relay equipment; 10004 and 10005 are the two relays
                         fitted
A command coil reads 0 again once its command has run.

Control command
---------------
One JSON line, answered by one line as the peer's other commands:

    {"cmd":"zen41", "reset":true,
                    "raw":{"address":A,"values":[r0,r1,...]},
                    "pairs":{"0":2301,"4":-200},
                    "coils":{"address":A,"values":[1,0,...]},
                    "short":N, "refuse":true,
                    "get_pairs":[0,4], "get_coils":{"address":A,"count":N},
                    "read":{"address":A,"count":N}}

Every key is optional; they act in this order: reset (the state at start),
raw (16-bit registers at A, A+1, ...), short (every register read answers N
registers fewer), refuse (every request answered with exception 2), pairs
(signed 32-bit values by register), coils, then get_pairs -> "pairs",
get_coils -> "coils", read -> "registers", "commands":true -> "commands" (how
many times each command coil ran, by coil).

At start: identity 1, speed code 4, about 230 V and 5 A per phase at 50 Hz,
100/5 A transformer, type "ZEN41 ", serial number 41000777, both relays off,
two relays fitted.
"""

from meter_store import (
    MeterError,
    RegisterMeter,
    address_key,
    check_int,
    check_object,
    registers_s32,
    text_registers,
    u32_registers,
)


def _map():
    a = set(range(0, 86))
    a |= set(range(96, 182))
    a |= set(range(192, 278))
    a |= set(range(500, 590))
    a |= set(range(686, 776))
    a |= set(range(1000, 1003))
    a |= set(range(1100, 1106))
    a |= set(range(1150, 1156))
    a |= set(range(1200, 1206))
    a |= {1250, 1251}
    a |= set(range(1400, 1403))
    a |= {10000, 10001}
    return frozenset(a)


COMMAND_COILS = (2000, 2101, 2102, 2104)
# The values whose maxima and minima the meter keeps.
MAXMIN = tuple(range(0, 33, 2)) + (36, 40, 42, 44, 46, 66, 72)
DEMAND = (68, 82, 84)


class Zen41Store(RegisterMeter):
    NAME = "zen41"
    FUNCTIONS = (1, 4, 5, 16)
    REGISTERS = _map()
    COILS = frozenset((0, 1) + COMMAND_COILS + tuple(range(10000, 10096)))
    UNIT_REGISTER = 1000

    def defaults(self):
        self.commands = dict.fromkeys(COMMAND_COILS, 0)
        pairs = {40: 500, 36: 90, 72: 400, 80: 312}
        for n, (v, i) in enumerate(((2301, 5200), (2298, 4800), (2310, 5000))):
            s = v * i // 10_000  # W from tenths of V and mA, in thousandths of kW
            pairs.update({10 * n: v, 10 * n + 2: i, 10 * n + 4: s * 9 // 10, 10 * n + 6: s * 44 // 100,
                          10 * n + 8: 90, 42 + 2 * n: v * 1732 // 1000, 48 + 2 * n: 18 + n, 54 + 2 * n: 31 + n,
                          74 + 2 * n: s})
        pairs.update({30: sum(pairs[10 * n + 4] for n in range(3)), 32: sum(pairs[10 * n + 6] for n in range(3)),
                      66: sum(pairs[74 + 2 * n] for n in range(3)), 60: 123456, 62: 34567, 64: 2345, 68: 4900})
        for address, value in pairs.items():
            self.put_pair(address, value)
        for r in MAXMIN:
            self.put_pair(r + 96, self.pair(r) * 11 // 10)
            self.put_pair(r + 192, self.pair(r) * 9 // 10)
        self.raw(1000, [0x0001, 0x0400, 0x0000])
        self.put_pair(1100, 100)
        self.raw(1102, [5, 1, 0x0100, 0])
        self.raw(1400, text_registers("ZEN41 ", 3))
        self.raw(10000, u32_registers(41000777))
        self.coils[10004] = self.coils[10005] = 1

    def pair(self, address):
        return registers_s32(self.registers(address, 2))

    def put_pair(self, address, value):
        self.raw(address, u32_registers(value))

    def coil_written(self, address):
        if address not in COMMAND_COILS:
            return
        on = self.coils[address] == 1
        self.coils[address] = 0
        if on == (address == 2000):
            return  # the restart runs on "off", the others on "on"
        self.commands[address] += 1
        if address == 2101:
            for r in DEMAND:
                self.put_pair(r, 0)
        elif address == 2102:
            for r in MAXMIN:
                self.put_pair(r + 96, self.pair(r))
                self.put_pair(r + 192, self.pair(r))
        elif address == 2104:
            for r in DEMAND:
                self.put_pair(r + 96, 0)

    def own_keys(self):
        return {"pairs", "coils", "get_pairs", "get_coils", "commands"}

    def own_command(self, cmd, result):
        if "pairs" in cmd:
            for key, value in check_object(cmd["pairs"], '"pairs"', "an object of register: value").items():
                self.put_pair(address_key(key, "pairs"), check_int(value, -(1 << 31), (1 << 31) - 1, f"pair {key}"))
        if "coils" in cmd:
            fields = check_object(cmd["coils"], '"coils"', '{"address":A,"values":[...]}')
            address = check_int(fields.get("address"), 0, 0xFFFF, 'coils: "address"')
            values = fields.get("values")
            if not isinstance(values, list) or not values:
                raise MeterError('coils: "values" must be a non-empty list')
            for k, value in enumerate(values):
                if address + k not in self.coils:
                    raise MeterError(f"coils: the meter has no coil {address + k}")
                self.coils[address + k] = check_int(value, 0, 1, "a coil")
        if "get_pairs" in cmd:
            addresses = cmd["get_pairs"]
            if not isinstance(addresses, list):
                raise MeterError('"get_pairs" is a list of registers')
            result["pairs"] = {str(a): self.pair(check_int(a, 0, 0xFFFF, "get_pairs")) for a in addresses}
        if "get_coils" in cmd:
            fields = check_object(cmd["get_coils"], '"get_coils"', '{"address":A,"count":N}')
            address = check_int(fields.get("address"), 0, 0xFFFF, 'get_coils: "address"')
            count = check_int(fields.get("count"), 1, 0x10000 - address, 'get_coils: "count"')
            if any(a not in self.coils for a in range(address, address + count)):
                raise MeterError(f"get_coils: the meter has no coil among {address}..{address + count - 1}")
            result["coils"] = [self.coils[a] for a in range(address, address + count)]
        if cmd.get("commands"):
            result["commands"] = {str(c): n for c, n in self.commands.items()}


if __name__ == "__main__":
    import modbus_peer  # noqa: E402 (the server, beside this script)

    modbus_peer.main(Zen41Store, "Simulated ZEN41 meter.")
