#!/usr/bin/env python3
"""Writer probe: how long an account's cache database refuses a writer.

Every --interval-ms (20 by default) it tries "BEGIN IMMEDIATE" on the file without waiting
(busy time-out 0) and rolls back at once when it got the write lock. It prints every span in
which the file refused a writer for longer than --report-ms, and at the end (after --seconds, or
on Ctrl+C / SIGTERM) the longest refusal span, the number of tries and of refusals.

    scripts/store_probe.py ~/.local/share/Lumivale/Media/<uid>/metadata/<uid>.db --seconds 30
"""
import argparse
import signal
import sqlite3
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("database")
    parser.add_argument("--interval-ms", type=float, default=20.0)
    parser.add_argument("--seconds", type=float, default=0.0, help="0: until stopped")
    parser.add_argument("--report-ms", type=float, default=100.0)
    args = parser.parse_args()

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    connection = sqlite3.connect(args.database, timeout=0, isolation_level=None)
    start = time.monotonic()
    refused_since = None
    last_refused = None
    longest = 0.0
    tries = refusals = 0

    def end_span(now):
        nonlocal refused_since, longest
        if refused_since is None:
            return
        # From the first refused try to the first try that got the lock.
        span = (now - refused_since) * 1000.0
        longest = max(longest, span)
        if span >= args.report_ms:
            print(f"refused for {span:.0f} ms (from {(refused_since - start):.3f} s)", flush=True)
        refused_since = None

    try:
        while not stop and (args.seconds <= 0 or time.monotonic() - start < args.seconds):
            now = time.monotonic()
            tries += 1
            try:
                connection.execute("BEGIN IMMEDIATE")
                connection.execute("ROLLBACK")
                end_span(now)
            except sqlite3.OperationalError as error:
                if "locked" not in str(error) and "busy" not in str(error):
                    print(f"probe: {error}", file=sys.stderr)
                refusals += 1
                last_refused = now
                if refused_since is None:
                    refused_since = now
            time.sleep(max(0.0, args.interval_ms / 1000.0 - (time.monotonic() - now)))
    except KeyboardInterrupt:
        pass
    if refused_since is not None:
        end_span(last_refused if last_refused is not None else time.monotonic())
    print(f"longest refusal: {longest:.0f} ms; tries {tries}, refused {refusals}", flush=True)


if __name__ == "__main__":
    main()
