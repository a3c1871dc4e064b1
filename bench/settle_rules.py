#!/usr/bin/env python3
"""Tries settle rules on recorded phases, to tune the client's rule on real links.

    python3 bench/settle_rules.py ROWS.jsonl [ROWS.jsonl...]

Reads the JSON lines that `speedtest_bench.py --no-settle --json FILE` wrote:
every phase ran its whole fixed plan and left its per-interval rates. For each
candidate rule (band around the mean, minimum phase length; three intervals of
one second, as in the client) it replays each phase: the phase ends at the first
250 ms count from the minimum on where the last three seconds settle, and its
rate is that span's; a phase that never settles keeps its fixed window. It
prints, per rule, the worst ratio to iperf3's goodput in either direction, the
worst ratio to the same phase's fixed window (what the rule alone changes, even
where the stand-in could not keep up with iperf3), the longest and the mean
whole test (choice plus both phases) and how many phases settled. The first
line is the fixed plan itself. The replay follows the rule in rate_settling.cpp;
the client also waits for its latency under load to settle (latency_settling.cpp),
which the rows cannot replay: they keep no probes.
"""

import json
import sys

INTERVALS = 3
INTERVAL_S = 1.0
BANDS = (0.02, 0.03, 0.04, 0.05)
MIN_PHASES_S = (3.0, 3.5, 4.0, 5.0)
# The fixed plan: (discard, measure) in seconds.
FIXED = {"download": (2.0, 8.0), "upload": (3.0, 8.0)}


def counts_from(samples):
    """(seconds, megabits moved so far) at each count, from per-interval rates."""
    counts = [(0.0, 0.0)]
    for seconds, mbps in samples:
        counts.append((seconds, counts[-1][1] + mbps * (seconds - counts[-1][0])))
    return counts


def last_at_or_before(counts, moment):
    found = None
    for i, (seconds, _) in enumerate(counts):
        if seconds <= moment:
            found = i
    return found


def nearest(counts, moment):
    """The count nearest to the moment, the earlier one on a tie."""
    return min(range(len(counts)), key=lambda i: (abs(counts[i][0] - moment), i))


def settled_start(counts, band):
    ends = [len(counts) - 1]
    for k in range(1, INTERVALS + 1):
        moment = counts[-1][0] - INTERVAL_S * k
        found = nearest(counts, moment)
        if moment < 0 or found >= ends[0]:
            return None
        ends.insert(0, found)
    rates = [(counts[b][1] - counts[a][1]) / (counts[b][0] - counts[a][0]) for a, b in zip(ends, ends[1:])]
    mean = sum(rates) / len(rates)
    return ends[0] if mean > 0 and all(abs(rate - mean) <= band * mean for rate in rates) else None


def replay(samples, direction, band, min_phase):
    """(phase seconds, Mbit/s, settled) under the rule; band None: the fixed plan."""
    counts = counts_from(samples)
    for end in range(1, len(counts) if band is not None else 0):
        if counts[end][0] >= min_phase:
            start = settled_start(counts[:end + 1], band)
            if start is not None:
                return counts[end][0], (counts[end][1] - counts[start][1]) / (counts[end][0] - counts[start][0]), True
    discard, measure = FIXED[direction]
    start = last_at_or_before(counts, discard)
    end = last_at_or_before(counts, discard + measure)
    return discard + measure, (counts[end][1] - counts[start][1]) / (counts[end][0] - counts[start][0]), False


def worse(a, b):
    return a if abs(a - 1) > abs(b - 1) else b


def main(paths):
    rows = [json.loads(line) for path in paths for line in open(path) if line.strip()]
    print("| band | min phase s | worst ratio to iperf3 | worst ratio to fixed window | longest test s "
          "| mean test s | settled |")
    print("|---|---|---|---|---|---|---|")
    for band, min_phase in [(None, None)] + [(b, m) for b in BANDS for m in MIN_PHASES_S]:
        worst, worst_fixed, longest, total, settled = 1.0, 1.0, 0.0, 0.0, 0
        for row in rows:
            test = row["test"]
            duration = test["choose_s"]
            for direction in ("download", "upload"):
                samples = test[direction + "_samples"]
                seconds, mbps, done = replay(samples, direction, band, min_phase)
                iperf = row["iperf_%s_bps" % ("down" if direction == "download" else "up")]
                worst = worse(mbps * 1e6 / iperf, worst)
                worst_fixed = worse(mbps / replay(samples, direction, None, None)[1], worst_fixed)
                duration += seconds
                settled += done
            longest = max(longest, duration)
            total += duration
        print("| %s | %s | %.3f | %.3f | %.1f | %.1f | %d of %d |" % (
            "fixed" if band is None else "%.0f %%" % (band * 100), "" if min_phase is None else "%.1f" % min_phase,
            worst, worst_fixed, longest, total / len(rows), settled, 2 * len(rows)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
