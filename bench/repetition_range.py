#!/usr/bin/env python3
"""Min-max over the repetitions of a benchmark run, from its JSON output.

    build/bin/camera_bench --benchmark_repetitions=10 --benchmark_format=json | bench/repetition_range.py

prints, for each benchmark, the number of repetitions and the min-max of its
time and of each counter, with the load the run began under."""
import json
import sys


def figure(value):
    return f"{value:.3g}" if abs(value) < 1000 else f"{value:,.0f}"


def main():
    run = json.load(sys.stdin)
    context = run.get("context", {})
    load = context.get("load_avg", [])
    print("load at start:", ", ".join(f"{v:.2f}" for v in load) if load else "unknown")
    series = {}
    for b in run.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        series.setdefault(b["run_name"], []).append(b)
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
            "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label",
            "bytes_per_second", "items_per_second"}
    for name, reps in sorted(series.items()):
        unit = reps[0].get("time_unit", "")
        times = [r["real_time"] for r in reps]
        parts = [f"time {figure(min(times))}-{figure(max(times))} {unit}"]
        for key in reps[0]:
            if key in skip or not isinstance(reps[0][key], (int, float)):
                continue
            values = [r[key] for r in reps if key in r]
            parts.append(f"{key} {figure(min(values))}-{figure(max(values))}")
        print(f"{name} ({len(reps)} reps): " + ", ".join(parts))


if __name__ == "__main__":
    main()
