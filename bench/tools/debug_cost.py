#!/usr/bin/env python3
"""What `rks debug` costs while it runs a scenario to its end: CPU seconds (user + system, from
the kernel's accounting of the adapter process) and wall seconds, with no breakpoint and with one
conditional breakpoint armed on a line whose condition never holds, paced by the real clock and
as fast as it goes. The median of REPEATS runs of each.

    bench/tools/debug_cost.py RKS SCENARIO LINE CONDITION [REPEATS]
    e.g. bench/tools/debug_cost.py build/release/tools/rks build/release/examples/demo.rks 26 '@1>100'
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run(rks, scenario, breakpoints, realtime):
    child = subprocess.Popen([rks, "debug"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    seq = 0

    def send(command, arguments):
        nonlocal seq
        seq += 1
        body = json.dumps({"seq": seq, "type": "request", "command": command,
                           "arguments": arguments}).encode()
        child.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        child.stdin.flush()

    def until(predicate):
        while True:
            header = b""
            while not header.endswith(b"\r\n\r\n"):
                byte = child.stdout.read(1)
                if not byte:
                    raise RuntimeError("rks debug closed its output")
                header += byte
            length = int(header.split(b":")[1].split(b"\r")[0])
            message = json.loads(child.stdout.read(length))
            if message.get("type") == "event" and message.get("event") == "stopped":
                raise RuntimeError("the run stopped: %s" % message)
            if predicate(message):
                return message

    start = time.monotonic()
    send("initialize", {"adapterID": "rks"})
    until(lambda m: m.get("command") == "initialize")
    send("launch", {"program": scenario, "realtime": realtime})
    until(lambda m: m.get("event") == "initialized")
    send("setBreakpoints", {"source": {"path": scenario}, "breakpoints": breakpoints})
    until(lambda m: m.get("command") == "setBreakpoints")
    send("configurationDone", {})
    until(lambda m: m.get("event") == "terminated")
    send("disconnect", {})
    until(lambda m: m.get("command") == "disconnect")
    child.stdin.close()
    _, _, usage = os.wait4(child.pid, 0)
    return usage.ru_utime + usage.ru_stime, time.monotonic() - start


def main():
    rks, scenario, line, condition = sys.argv[1:5]
    repeats = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    armed = [{"line": int(line), "condition": condition}]
    for realtime in (False, True):
        for name, breakpoints in (("none", []), ("one conditional", armed)):
            runs = [run(rks, scenario, breakpoints, realtime) for _ in range(repeats)]
            cpu = statistics.median(r[0] for r in runs)
            wall = statistics.median(r[1] for r in runs)
            print("realtime=%-5s breakpoints: %-15s cpu %.3f s  wall %.3f s  (%d runs)"
                  % (realtime, name, cpu, wall, repeats))


if __name__ == "__main__":
    main()
