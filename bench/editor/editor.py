#!/usr/bin/python3
"""The editor page with large files, in the real application driven through WebKitWebDriver:
open and save of a 50 MB, 470,000-line file against cp of the same file, a key typed during the
save, typing latency in a 100,000-line TypeScript file against the same lines as plain text, and a
1 GiB CSV file opened to its first grid page against the engine's csv_page run directly.
Usage: editor.py APP WORK_FOLDER [--typing | --files [ROUNDS]] (--typing: the typing section
alone; --files: the open and save of the 50 MB file alone, ROUNDS times, 3 by default)"""

import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import driving  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

APP, WORK = sys.argv[1], Path(sys.argv[2])
TYPING_ONLY = "--typing" in sys.argv[3:]
FILE_ROUNDS = int(sys.argv[4]) if sys.argv[3:4] == ["--files"] and len(sys.argv) > 4 else 3
FILES_ONLY = "--files" in sys.argv[3:]
FIRST_LINE = """const line = document.querySelector('main.editor')?.shadowRoot?.querySelector('.cm-line');
return line ? line.textContent : null;"""
# Key-down to the next frame after the editor's text changed, for every key typed.
LATENCY_PROBE = """
const root = document.querySelector('main.editor').shadowRoot;
window.benchLatencies = [];
let down = null;
document.addEventListener('keydown', (event) => { down = event.timeStamp; }, true);
new MutationObserver(() => {
  if (down === null) return;
  const started = down; down = null;
  requestAnimationFrame(() => window.benchLatencies.push(performance.now() - started));
}).observe(root.querySelector('.cm-content'), { childList: true, subtree: true, characterData: true });
"""


class Run:
    """The application with files on its command line, under a WebDriver session."""

    def __init__(self, *files):
        folder = WORK / f"home{time.monotonic_ns()}"
        folder.mkdir()
        self.log = open(folder / "driver.log", "wb")
        self.server, port = driving.start_driver(driving.fresh_environment(folder), self.log)
        self.started = time.monotonic()
        if not driving.wait_for_port(port, 30):
            raise SystemExit("the WebDriver server never listened")
        options = driving.AppOptions(APP)
        for argument in ["--automation", *map(str, files)]:
            options.add_argument(argument)
        self.driver = driving.open_session(port, options, 60)

    def first_line(self):
        return self.driver.execute_script(FIRST_LINE)

    def end(self):
        driving.end(self.server, self.driver)
        self.log.close()


def poll(ready, seconds):
    deadline = time.monotonic() + seconds
    while not (last := ready()) and time.monotonic() < deadline:
        time.sleep(0.005)
    return last


def until(ready, seconds=120):
    started = time.monotonic()
    if not poll(ready, seconds):
        raise SystemExit("not in time")
    return time.monotonic() - started


def head(path):
    with path.open("rb") as read:
        return read.read(3)


def cp_seconds(source):
    times = []
    for _ in range(3):
        target = WORK / "copy"
        started = time.monotonic()
        subprocess.run(["cp", str(source), str(target)], check=True)
        times.append(time.monotonic() - started)
        target.unlink()
    return statistics.median(times)


def typing_latencies(source, at_end=False, keys=300):
    """Key-down to painted frame for each of `keys` keys typed at the start of the file, or at its
    end (where the highlighting has not parsed the text yet)."""
    run = Run(source)
    until(lambda: (run.first_line() or "").startswith("export function f0"))
    # The first frames after the page shows are its first paint, not typing: wait them out.
    run.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")
    if at_end:
        ActionChains(run.driver).key_down(Keys.CONTROL).send_keys(Keys.END).key_up(Keys.CONTROL).perform()
        run.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")
    run.driver.execute_script(LATENCY_PROBE)
    for _ in range(keys):
        ActionChains(run.driver).send_keys("a").perform()
    until(lambda: len(run.driver.execute_script("return window.benchLatencies")) >= keys, 30)
    latencies = run.driver.execute_script("return window.benchLatencies")
    run.end()
    return latencies


def spread(latencies):
    ordered = sorted(latencies)
    return statistics.median(ordered), ordered[int(len(ordered) * 0.99) - 1]


GRID_ROWS = "return document.querySelectorAll('.csv-rows .csv-row').length;"


def csv_grid(launch):
    """The launch with a 1 GiB CSV file to its first grid page, less the plain launch, against
    `gwpp-engine csv_page` for page 0 of the same file."""
    csv = Path(os.environ.get("GWPP_BENCH_CSV", "/tmp/gwpp-csv-bench/big.csv"))
    if not csv.exists():
        csv.parent.mkdir(parents=True, exist_ok=True)
        generate = Path(__file__).resolve().parents[1] / "csv" / "generate.py"
        subprocess.run(["/usr/bin/python3", str(generate), str(csv), "10000000"], check=True)
    subprocess.run(["cat", str(csv)], stdout=subprocess.DEVNULL, check=True)  # the page cache
    engine = Path(APP).resolve().parents[1] / "Resources" / "gwpp-engine"
    request = json.dumps({"path": str(csv), "filename": csv.name, "page": 0})
    direct = []
    for _ in range(3):
        started = time.monotonic()
        subprocess.run([str(engine), "csv_page"], input=request.encode(), stdout=subprocess.DEVNULL, check=True)
        direct.append(time.monotonic() - started)
    run = Run(csv)
    until(lambda: run.driver.execute_script(GRID_ROWS) > 0)
    whole = time.monotonic() - run.started
    run.end()
    # The plain launch again, right after: launches vary more than the grid's own time.
    base = Run(WORK / "small.txt")
    until(lambda: base.first_line() == "0,small")
    launch = min(launch, time.monotonic() - base.started)
    base.end()
    shown = whole - launch
    peer = statistics.median(direct)
    print(f"1 GiB CSV to its first grid page: {shown:.2f} s after the launch (goal 1-2 s; launch to grid "
          f"{whole:.2f} s, plain launch {launch:.2f} s), csv_page direct {peer:.2f} s, ratio {shown / peer:.2f}")


def typing():
    """Typing in a highlighted 100,000-line TypeScript file, against the same lines as plain text
    (no highlighting: the editor and the renderer alone), alternately, two rounds each; at the
    start of the file (the goal) and at its end."""
    lines = [f"export function f{n}(value: number): string {{ return `${{value + {n}}}`; }}\n" for n in range(100_000)]
    for at_end in (False, True):
        figures = {"long.ts": [], "long.txt": []}
        for _ in range(2):
            for name, kept in figures.items():
                source = WORK / name
                source.write_text("".join(lines))
                kept.extend(typing_latencies(source, at_end))
        (median, p99), (plain_median, plain_p99) = (spread(figures["long.ts"]), spread(figures["long.txt"]))
        place = "at the end" if at_end else "at the start (goal: median 16 ms, p99 33 ms)"
        print(f"typing in 100,000 lines of TypeScript, {place}: median {median:.1f} ms, p99 {p99:.1f} ms; "
              f"the same as plain text: median {plain_median:.1f} ms, p99 {plain_p99:.1f} ms "
              f"(ratios {median / plain_median:.2f}, {p99 / plain_p99:.2f})")


def main():
    if TYPING_ONLY:
        typing()
        return
    big = WORK / "big.txt"
    with big.open("w") as out:
        for n in range(470_000):
            out.write(f"{n},name-{n:06d},{(n * 7919) % 1_000_003},{'x' * 80}\n")
    small = WORK / "small.txt"
    small.write_text("0,small\n")
    print(f"file: {big.stat().st_size / 1e6:.1f} MB, 470,000 lines")
    floor = cp_seconds(big)
    launch = open_and_save(big, small, floor)
    if FILES_ONLY:
        for _ in range(FILE_ROUNDS - 1):
            big.write_bytes(big.read_bytes()[1:])  # the saved "Z" taken out again
            open_and_save(big, small, floor)
        return

    typing()

    csv_grid(launch)


def open_and_save(big, small, floor):
    """The launch with the big file against a plain one, then a save with a key typed during it;
    answers the plain launch's time."""
    # Open: the launch with the big file, less the same launch with a one-line file.
    base = Run(small)
    until(lambda: base.first_line() == "0,small")
    launch = time.monotonic() - base.started
    base.end()
    run = Run(big)
    until(lambda: (run.first_line() or "").startswith("0,name-000000"))
    loaded = time.monotonic() - run.started
    opened = loaded - launch
    print(f"open: {opened:.2f} s (goal 1 s), cp {floor * 1000:.0f} ms, ratio to cp {opened / floor:.1f}")

    # Save, with a key typed while it runs.
    ActionChains(run.driver).send_keys("Z").perform()
    until(lambda: run.first_line().startswith("Z0,"))
    # The edit's own session save goes first, so that the save is measured alone.
    run.driver.execute_async_script("window.flushSession().then(arguments[0], arguments[0]);")
    # The clock starts before the key goes: the page starts the save while it is delivered.
    pressed = time.monotonic()
    ActionChains(run.driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
    delivered = time.monotonic()
    ActionChains(run.driver).send_keys("Q").perform()
    typed = until(lambda: run.first_line().startswith("ZQ0,"))  # typed after the Z
    until(lambda: head(big) == b"Z0,")  # the save replaces the file: read it afresh each time
    saved = time.monotonic() - pressed
    print(f"save: {saved:.2f} s from the key (goal 0.5 s), ratio to cp {saved / floor:.1f} "
          f"({time.monotonic() - delivered:.2f} s after the key was delivered); "
          f"key typed during the save shown after {typed * 1000:.0f} ms (goal 50 ms); "
          f"load {os.getloadavg()[0]:.1f}")
    run.end()
    return launch


main()
