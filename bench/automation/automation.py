#!/usr/bin/python3
"""Session start, one click and one execute_script round trip under WebKitWebDriver: the
application against a bare GTK + WebKitGTK program showing the same page, taking turns.

usage: automation.py ROUNDS APP PEER PAGE WORK
Session start is from the new-session request (the driver spawns the program) to the first
command answered on the loaded page (the peer hands its view over before its page has loaded,
so its first answers may come from a page not yet there; both are polled until the page is);
the click and the script are medians of 20 within each session."""

import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import driving  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

REPEATS = 20
TARGET = ".tab-bar .tab-add"  # on the page in both programs; a click adds an empty tab


def measure(binary, arguments, browser_name, folder):
    folder.mkdir(parents=True)
    with open(folder / "driver.log", "wb") as log:
        server, port = driving.start_driver(driving.fresh_environment(folder), log)
        driver = None
        try:
            if not driving.wait_for_port(port, 30):
                raise TimeoutError("the WebDriver server never listened")
            options = driving.AppOptions(binary, browser_name)
            for argument in arguments:
                options.add_argument(argument)
            t0 = time.perf_counter()
            driver = driving.open_session(port, options, 60)
            while not driver.execute_script(f"return !!document.querySelector('{TARGET}')"):
                pass
            start = time.perf_counter() - t0
            scripts = []
            for _ in range(REPEATS):
                t0 = time.perf_counter()
                driver.execute_script("return document.title")
                scripts.append(time.perf_counter() - t0)
            button = driver.find_element(By.CSS_SELECTOR, TARGET)
            clicks = []
            for _ in range(REPEATS):
                t0 = time.perf_counter()
                button.click()
                clicks.append(time.perf_counter() - t0)
            return start, statistics.median(clicks), statistics.median(scripts)
        finally:
            driving.end(server, driver)


def main():
    rounds, app, peer, page, work = int(sys.argv[1]), *sys.argv[2:6]
    programs = {
        "glyphwick++": (app, ["--automation"], "glyphwick++"),
        "peer": (peer, ["--automation", page], "bench-peer"),
    }
    results = {name: [] for name in programs}
    for i in range(rounds + 1):  # the first round warms the caches
        for name, (binary, arguments, browser_name) in programs.items():
            got = measure(binary, arguments, browser_name, Path(work) / f"{name}-{i}")
            if i:
                results[name].append(got)
    for index, what, goal in ((0, "session start", 1.2), (1, "one click", None), (2, "one execute_script", None)):
        ours, theirs = (statistics.median(r[index] for r in results[n]) for n in programs)
        aim = f" (goal: within {goal}x)" if goal else ""
        print(f"{what} (median of {rounds}): glyphwick++ {ours * 1e3:.1f} ms, "
              f"peer {theirs * 1e3:.1f} ms, ratio {ours / theirs:.3f}{aim}")


main()
