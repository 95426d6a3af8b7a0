#!/usr/bin/env python3
"""Prints the benchmark table from the codec benchmark's JSON output and the
system benchmark's "key value" lines, each row with its goal and whether it
was met. Usage: make_table.py CODEC.json SYSTEM.txt"""
import json
import os
import platform
import sys


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%d cores (nproc), %s, Linux %s" % (os.cpu_count() or 0, model, platform.release())


def load_codec(path):
    rates = {}
    try:
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                if "items_per_second" in b:
                    rates[b["name"]] = b["items_per_second"]
    except (OSError, ValueError):
        pass
    return rates


def load_system(path):
    figures = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                figures[parts[0]] = float(parts[1])
    return figures


rows = []


def row(measure, value, goal, met):
    mark = "n/a" if met is None else ("yes" if met else "NO")
    rows.append((measure, value, goal, mark))


def fmt(value, unit="", digits=1):
    if value is None or value < 0:
        return "not measured"
    return ("%." + str(digits) + "f%s") % (value, unit)


def rate(value):
    if value is None:
        return "not measured"
    return "%.0f/s" % value


def main():
    codec = load_codec(sys.argv[1])
    s = load_system(sys.argv[2])
    get = s.get

    for label, ours, theirs in [
        ("PDU encode, 160-septet 7-bit text with escapes", "BM_Talvo_Encode_Gsm7Escapes",
         "BM_Gammu_Encode_Gsm7Escapes"),
        ("PDU encode, 70-character UCS-2 text", "BM_Talvo_Encode_Ucs2", "BM_Gammu_Encode_Ucs2"),
        ("PDU decode, 160-septet 7-bit text with escapes", "BM_Talvo_Decode_Gsm7Escapes",
         "BM_Gammu_Decode_Gsm7Escapes"),
        ("PDU decode, 70-character UCS-2 text", "BM_Talvo_Decode_Ucs2", "BM_Gammu_Decode_Ucs2"),
        ("PDU decode, status report", "BM_Talvo_Decode_StatusReport",
         "BM_Gammu_Decode_StatusReport"),
    ]:
        a = codec.get(ours) if ours else None
        b = codec.get(theirs)
        if ours is None:
            row(label, "this codec: none (GSM 7-bit only); libgammu %s" % rate(b),
                ">= 1x libgammu", None)
        elif a is None or b is None:
            row(label, "not measured (Google Benchmark or libgammu missing)", ">= 1x libgammu",
                None)
        else:
            row(label, "%s vs libgammu %s = %.1fx" % (rate(a), rate(b), a / b), ">= 1x libgammu",
                a >= b)

    mean, p99 = get("at_round_trip_mean_ms"), get("at_round_trip_p99_ms")
    waited = get("at_round_trip_slowest_run_queue_ms")
    row("AT round trip (mean / 99th percentile)",
        "%s / %s (the slowest 1%% waited %s for a CPU)" % (
            fmt(mean, " ms", 3), fmt(p99, " ms", 3), fmt(waited, " ms", 3)),
        "mean < 1 ms, p99 < 5 ms", mean is not None and p99 is not None and mean < 1 and p99 < 5)

    passes = {n: get("pass_%d_slots_ms" % n) for n in (10, 50, 100)}
    best = {n: get("pass_%d_slots_best_ms" % n) for n in (10, 50, 100)}
    if all(v is not None for v in list(passes.values()) + list(best.values())):
        per_slot = {n: best[n] / n for n in passes}
        linear = max(per_slot.values()) <= 1.5 * min(per_slot.values())
        row("Pass time, 10 / 50 / 100 empty slots (readMode slots)",
            " / ".join(fmt(passes[n], " ms") for n in (10, 50, 100)) +
            " (best runs: %s per slot)" % " / ".join(fmt(per_slot[n], " ms", 3)
                                                     for n in (10, 50, 100)),
            "linear: 1000 ms pause + slots x round trip", linear)

    for mode in ("notify", "slots"):
        m = get("drop_%s_median_ms" % mode)
        row("Drop -> AT+CMGS, median (max), readMode %s" % mode,
            "%s (%s)" % (fmt(m, " ms"), fmt(get("drop_%s_max_ms" % mode), " ms")), "< 50 ms",
            m is not None and 0 <= m < 50)

    m = get("inbox_cmti_median_ms")
    row("Slot -> inbox file with +CMTI, median (max)",
        "%s (%s)" % (fmt(m, " ms"), fmt(get("inbox_cmti_max_ms"), " ms")), "< 100 ms",
        m is not None and 0 <= m < 100)
    m = get("inbox_no_cmti_max_ms")
    row("Slot -> inbox file, announcement dropped, median (max)",
        "%s (%s)" % (fmt(get("inbox_no_cmti_median_ms"), " ms", 0), fmt(m, " ms", 0)),
        "within pollInterval (30 s)", m is not None and 0 <= m <= 30000)
    m = get("inbox_slots_median_ms")
    row("Slot -> inbox file, readMode slots, median (max)",
        "%s (%s)" % (fmt(m, " ms"), fmt(get("inbox_slots_max_ms"), " ms")),
        "within one pass (~1.1 s)", m is not None and 0 <= m <= 1100)

    d = get("drain_pause_2000_per_minute")
    row("Drain rate, sendPause 2000", fmt(d, " /min"),
        ">= 28 /min (the pause alone allows 30)", d is not None and d >= 28)
    d = get("drain_pause_0_per_minute")
    row("Drain rate, sendPause 0", fmt(d, " /min"), ">= 117 /min (the faster peer)",
        d is not None and d >= 117)

    for when, label in (("start", "idle"), ("after1000", "idle after 1,000 messages")):
        for mode in ("notify", "slots"):
            key = "%s_%s_" % (mode, when)
            cpu, cmds = get(key + "cpu_ms_per_minute"), get(key + "commands_per_minute")
            if mode == "notify":
                row("CPU, %s, readMode notify" % label, fmt(cpu, " ms/min"), "< 15 ms/min",
                    cpu is not None and cpu < 15)
                row("AT commands, %s, readMode notify" % label, fmt(cmds, " /min", 0),
                    "<= 6 /min", cmds is not None and cmds <= 6)
            else:
                row("CPU, %s, readMode slots" % label, fmt(cpu, " ms/min"),
                    "none (reads every slot each second)", None)
                row("AT commands, %s, readMode slots" % label, fmt(cmds, " /min", 0),
                    "none (10 slots x 60 passes)", None)
            rss, pss = get(key + "vmrss_kb"), get(key + "pss_kb")
            memory = "VmRSS %s, PSS %s" % (fmt(rss, " kB", 0), fmt(pss, " kB", 0))
            if when == "start":
                row("Memory, idle, readMode %s" % mode, memory, "none (reference)", None)
            else:
                rss2, pss2 = get("%s_after2000_vmrss_kb" % mode), get("%s_after2000_pss_kb" % mode)
                flat = None
                if None not in (rss, pss, rss2, pss2):
                    flat = rss2 <= rss * 1.02 + 32 and pss2 <= pss * 1.02 + 32
                row("Memory after 1,000 messages (after 2,000), readMode %s" % mode,
                    "%s (VmRSS %s, PSS %s)" % (memory, fmt(rss2, " kB", 0), fmt(pss2, " kB", 0)),
                    "flat: the second 1,000 add < 2% (+32 kB)", flat)

    # Large outbox queues (talvo_system_bench queue).
    per = {}
    for key, label in (("queue_100", "100"), ("queue_10000", "10,000"),
                       ("queue_largest", "%d" % (get("queue_largest_count") or 0))):
        drain, cpu = get(key + "_drain_s"), get(key + "_cpu_ms_per_message")
        per[key] = cpu
        if drain is None:
            continue
        row("Queue of %s: drain time, CPU per message, largest VmRSS" % label,
            "%s, %s, %s (%s sent)" % (fmt(drain, " s"), fmt(cpu, " ms", 3),
                                      fmt(get(key + "_largest_vmrss_kb"), " kB", 0),
                                      fmt(get(key + "_sent"), "", 0)),
            "CPU per message within 2x that of 100" if key != "queue_100" else "none (reference)",
            None if key == "queue_100" or per.get("queue_100") is None or cpu is None
            else cpu <= 2 * per["queue_100"])
    m = get("queue_pass_watched_median_ms")
    if m is not None:
        row("Drop -> message handed to the modem, largest queue, median (max)",
            "%s (%s); without a watch %s (%s)" % (
                fmt(m, " ms"), fmt(get("queue_pass_watched_max_ms"), " ms"),
                fmt(get("queue_pass_unwatched_median_ms"), " ms"),
                fmt(get("queue_pass_unwatched_max_ms"), " ms")),
            "< 50 ms", 0 <= m < 50)
    m = get("queue_largest_inbound_median_ms")
    if m is not None:
        mx = get("queue_largest_inbound_max_ms")
        row("Slot -> inbox file during the largest drain, median (max)",
            "%s (%s), %s samples" % (fmt(m, " ms"), fmt(mx, " ms"),
                                     fmt(get("queue_largest_inbound_samples"), "", 0)),
            "< 1000 ms", mx is not None and 0 <= mx < 1000)
    d = get("queue_noinotify_100_drain_s")
    if d is not None:
        row("Queue of 100 without inotify: drain time, CPU per message",
            "%s, %s" % (fmt(d, " s"), fmt(get("queue_noinotify_100_cpu_ms_per_message"), " ms", 3)),
            "none (a pass a second, 4 messages each)", None)
    d = get("queue_noinotify_largest_drain_s")
    if d is not None:
        row("Queue of %s without inotify: sent in the window, CPU per message" %
            fmt(get("queue_largest_count"), "", 0),
            "%s in %s, %s" % (fmt(get("queue_noinotify_largest_sent"), "", 0), fmt(d, " s"),
                              fmt(get("queue_noinotify_largest_cpu_ms_per_message"), " ms", 3)),
            "CPU per message within 2x that of 100 without inotify",
            None if None in (get("queue_noinotify_100_cpu_ms_per_message"),
                             get("queue_noinotify_largest_cpu_ms_per_message"))
            else get("queue_noinotify_largest_cpu_ms_per_message") <=
            2 * get("queue_noinotify_100_cpu_ms_per_message"))
        m = get("queue_noinotify_largest_inbound_median_ms")
        if m is not None:
            mx = get("queue_noinotify_largest_inbound_max_ms")
            row("Slot -> inbox file during that drain without inotify, median (max)",
                "%s (%s), %s samples" % (fmt(m, " ms"), fmt(mx, " ms"),
                                         fmt(get("queue_noinotify_largest_inbound_samples"), "", 0)),
                "< 1000 ms", mx is not None and 0 <= mx < 1000)

    widths = [max(len(r[i]) for r in rows + [("measure", "result", "goal", "met")])
              for i in range(4)]
    print("Machine: " + machine())
    print()
    line = "| %s | %s | %s | %s |"
    print(line % tuple(h.ljust(w) for h, w in zip(("measure", "result", "goal", "met"), widths)))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line % tuple(c.ljust(w) for c, w in zip(r, widths)))


if __name__ == "__main__":
    main()
