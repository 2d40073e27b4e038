#!/usr/bin/python3
"""The simulated ORB41 meter (tools/orb41_meter.py) with three more control
commands, for the faults and links a test sets up:

    {"cmd":"fail_reads","addresses":[A, ...]}
        every read (function 4) of a block that holds one of these map
        addresses is answered with exception 2, as by a meter that lacks the
        block; "base" stands for the register base (absolute register 0);
        [] ends it. Writes are served as ever.
    {"cmd":"fail","requests":[{"function":F,"address":A}, ...]}
        every request of function F (4 or 16) at wire address A, to any
        unit, is answered with exception 2 and changes nothing; the list
        replaces the one before, [] ends it.
    {"cmd":"also_unit","unit":N}
        the meter also answers unit address N (0..247), as behind a gateway
        that passes every address to it; -1 ends it.

Everything else is orb41_meter.py's: command line, control commands, store.
Run with /usr/bin/python3 (python3-pymodbus).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools"))

import modbus_peer  # noqa: E402
import orb41_meter  # noqa: E402


# The store's table of each function that "fail" takes (pymodbus' names).
TABLE_OF_FUNCTION = {4: "ir", 16: "hr"}


class FaultyOrb41Store(orb41_meter.Orb41Store):
    def reset(self):
        super().reset()
        self.failing = set()
        self.failing_requests = set()  # (table, wire address)
        self.extra_unit = -1

    def has_unit(self, unit):
        return unit == self.extra_unit or super().has_unit(unit)

    def exists(self, unit, table, address, count):
        if (table, address) in self.failing_requests:
            return False
        if table == "ir" and any(c in self.failing for c in self._cells(address, count)):
            return False
        return super().exists(unit, table, address, count)

    def command(self, cmd):
        name = cmd.get("cmd")
        if name == "fail_reads":
            addresses = cmd.get("addresses")
            if not isinstance(addresses, list) or any(
                a != "base" and (not isinstance(a, int) or isinstance(a, bool)) for a in addresses
            ):
                raise orb41_meter.MeterError('"addresses" is a list of map addresses or "base"')
            self.failing = set(addresses)
            return {}
        if name == "fail":
            self.failing_requests = self._requests(cmd.get("requests"))
            return {}
        if name == "also_unit":
            unit = cmd.get("unit")
            if not isinstance(unit, int) or isinstance(unit, bool) or not -1 <= unit <= modbus_peer.MAX_UNIT:
                raise orb41_meter.MeterError('"unit" must be an integer from -1 to 247')
            self.extra_unit = unit
            return {}
        return super().command(cmd)

    @staticmethod
    def _requests(requests):
        if not isinstance(requests, list):
            raise orb41_meter.MeterError('"requests" is a list of {"function":F,"address":A}')
        failing = set()
        for r in requests:
            function = r.get("function") if isinstance(r, dict) else None
            address = r.get("address") if isinstance(r, dict) else None
            if function not in TABLE_OF_FUNCTION:
                raise orb41_meter.MeterError('"function" must be 4 or 16')
            if not isinstance(address, int) or isinstance(address, bool) or not 0 <= address <= 0xFFFF:
                raise orb41_meter.MeterError('"address" must be an integer from 0 to 65535')
            failing.add((TABLE_OF_FUNCTION[function], address))
        return failing


if __name__ == "__main__":
    modbus_peer.main(FaultyOrb41Store, "Simulated ORB41 meter with faults set by the test.")
