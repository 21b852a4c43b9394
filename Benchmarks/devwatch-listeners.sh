#!/usr/bin/env bash
# One developer-watch sample side by side with `ss -ltnp` and `lsof -iTCP -sTCP:LISTEN -nP`, with 200
# listening sockets of our own (20 processes of 10), on the same machine in one run. Prints the
# machine's load, the wall and processor (user + system) time of each command (medians of several
# runs), the watch's own time per sample inside one process, and whether the port → pid pairs of our
# sockets agree with ss. On a busy machine wall times mostly measure the wait for a processor.
#
#   Benchmarks/devwatch-listeners.sh [--as USER] [path/to/quillabode-watch]
# --as runs the listeners and all three commands as that user (from root): the watch then reads that
# user's processes only, as on a desktop, instead of every process of the machine.
# Build the tool optimised first (cmake -B build-release -DCMAKE_BUILD_TYPE=Release; cmake --build
# build-release --target quillabode-watch); a sanitized test build measures the sanitizers.
set -euo pipefail
user=
if [[ ${1:-} == --as ]]; then
  user=$2
  shift 2
fi
tool=$(realpath "${1:-build-release/Sources/quillabode-watch}")
[[ -x $tool ]] || { echo "no quillabode-watch at $tool" >&2; exit 2; }
exec python3 - "$tool" "$user" <<'PYTHON'
import json, os, pwd, re, statistics, subprocess, sys, time

tool, user = sys.argv[1], sys.argv[2]
prefix = []
if user:
    account = pwd.getpwnam(user)
    prefix = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--clear-groups"]
children, expected = [], {}
listener = ("import socket, time\n"
            "s = [socket.socket() for _ in range(10)]\n"
            "for x in s: x.bind(('127.0.0.1', 0)); x.listen()\n"
            "print(' '.join(str(x.getsockname()[1]) for x in s), flush=True)\n"
            "time.sleep(3600)\n")
try:
    for _ in range(20):
        child = subprocess.Popen(prefix + [sys.executable, "-c", listener], stdout=subprocess.PIPE, text=True)
        children.append(child)
    for child in children:
        for port in child.stdout.readline().split():
            expected[int(port)] = child.pid
    assert len(expected) == 200, len(expected)

    def ours(text):
        return {(l["port"], l["pid"]) for l in json.loads(text)["listeners"]}

    def ss(text):
        pairs = set()
        for line in text.splitlines():
            fields = line.split()
            if len(fields) < 4 or not fields[0] == "LISTEN":
                continue
            port = int(fields[3].rsplit(":", 1)[1])
            for pid in re.findall(r"pid=(\d+)", line):
                pairs.add((port, int(pid)))
        return pairs

    def lsof(text):
        pairs = set()
        for line in text.splitlines()[1:]:
            fields = line.split()
            match = re.search(r":(\d+) \(LISTEN\)", line)
            if len(fields) > 2 and match:
                pairs.add((int(match.group(1)), int(fields[1])))
        return pairs

    commands = [("quillabode-watch", [tool], ours),
                ("ss -ltnp", ["ss", "-ltnp"], ss),
                ("lsof -iTCP -sTCP:LISTEN -nP", ["lsof", "-iTCP", "-sTCP:LISTEN", "-nP"], lsof)]
    runs = 15
    results = {}
    for round in range(runs):
        for name, argv, parse in commands:
            start = time.perf_counter()
            child = subprocess.Popen(prefix + argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            output = child.stdout.read()
            _, _, usage = os.wait4(child.pid, 0)
            child.returncode = 0
            elapsed = (time.perf_counter() - start) * 1000
            results.setdefault(name, []).append(elapsed)
            results.setdefault(name + " processor", []).append((usage.ru_utime + usage.ru_stime) * 1000)
            if round == 0:
                mine = {(port, pid) for port, pid in parse(output) if port in expected}
                results[name + " pairs"] = mine

    load = os.getloadavg()
    print(f"machine: {os.cpu_count()} cores, load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
    print(f"own listening sockets: {len(expected)} in {len(children)} processes"
          f" (running as {user or pwd.getpwuid(os.getuid()).pw_name})")
    for name, _, _ in commands:
        times = sorted(results[name])
        processor = sorted(results[name + " processor"])
        print(f"{name:32s} wall median {statistics.median(times):7.1f} ms  min {times[0]:7.1f} ms"
              f"  processor median {statistics.median(processor):7.1f} ms  min {processor[0]:7.1f} ms")
    inside = subprocess.run(prefix + [tool, "--time", "50"], capture_output=True, text=True).stdout.strip()
    print(f"quillabode-watch, inside one process: {inside}")
    truth = set(expected.items())
    reference = results["ss -ltnp pairs"]
    print(f"ss finds {len(reference & truth)}/200 of the spawned port → pid pairs")
    print(f"quillabode-watch matches ss on {len(results['quillabode-watch pairs'] & reference)}/{len(reference)} pairs"
          f" ({len(results['quillabode-watch pairs'] - reference)} extra)")
    print(f"lsof matches ss on {len(results['lsof -iTCP -sTCP:LISTEN -nP pairs'] & reference)}/{len(reference)} pairs")
finally:
    for child in children:
        child.kill()
        child.wait()
PYTHON
