#!/usr/bin/python3
"""The terminal panel of the real page under WebKitWebDriver: `seq 1 10000000` run as the
project's Run command, from the click to the end line on the screen (nothing skipped), against
`script -q -c 'seq 1 10000000' /dev/null` in the same run; then keystrokes into
`stty raw -echo; cat`: from xterm's data event (a typed character) to the echo's arrival,
taken one timer turn after the poll that brought it, when xterm has written it.

usage: page.py APP WORK RUNS ROUNDS"""

import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import driving  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

SEQ = "seq 1 10000000"
SCREEN = """
const screen = [...document.querySelectorAll('.terminal-screen')].find((s) => !s.hidden);
return screen ? screen.querySelector('.xterm-rows').innerText : '';
"""

STOP = """
for (const button of document.querySelectorAll('.terminal-panel button'))
  if (button.textContent === 'Stop') button.click();
"""

SCREEN_END = """
const done = arguments[0];
const timer = setInterval(() => {
  const screen = [...document.querySelectorAll('.terminal-screen')].find((s) => !s.hidden);
  const text = screen ? screen.querySelector('.xterm-rows').innerText : '';
  if (text.includes('[exited with status')) {
    clearInterval(timer);
    done(text);
  }
}, 20);
"""

# Each keystroke: an input event on xterm's text area (its data event follows at once), then
# the poll reply that carries output, seen when the page decodes its Base64 (window.atob); two
# timer turns later xterm has parsed what the page handed it and called back.
ROUND_TRIPS = """
const [rounds, done] = arguments;
const decode = window.atob;
let waiting = null;
window.atob = (text) => {
  if (waiting && text) {
    const finish = waiting;
    waiting = null;
    setTimeout(() => setTimeout(finish, 0), 0);
  }
  return decode(text);
};
const area = [...document.querySelectorAll('.terminal-screen')].find((s) => !s.hidden)
  .querySelector('.xterm-helper-textarea');
const times = [];
const one = () => new Promise((resolve) => {
  const start = performance.now();
  waiting = () => resolve(performance.now() - start);
  area.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: 'x', bubbles: true}));
});
(async () => {
  for (let i = 0; i < rounds; i += 1) {
    times.push(await one());
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  window.atob = decode;
  done(times);
})();
"""


def wait(driver, ready, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = ready()
        except WebDriverException as error:  # a page busy writing may not answer in time
            print(f"retrying: {error.msg!r}", file=sys.stderr)
            value = None
        if value:
            return value
        time.sleep(0.01)
    raise TimeoutError("the page did not get there")


def run_task(driver, command):
    assert driver.execute_async_script(
        "window.webkit.messageHandlers.native.postMessage(arguments[0]).then(arguments[1], () => arguments[1](false));",
        {"action": "codingTasksSave", "build": "true", "run": command},
    ) is True
    for button in driver.find_elements(By.CSS_SELECTOR, ".terminal-panel button"):
        if button.get_attribute("textContent") == "Run":
            button.click()
            return
    raise RuntimeError("no Run button")


def main():
    app, work, runs, rounds = sys.argv[1], Path(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    project = work / "project"
    project.mkdir(parents=True, exist_ok=True)
    folder = work / "home"
    folder.mkdir(parents=True, exist_ok=True)
    with open(work / "driver.log", "wb") as log:
        server, port = driving.start_driver(driving.fresh_environment(folder), log)
        driver = None
        try:
            if not driving.wait_for_port(port, 30):
                raise TimeoutError("the WebDriver server never listened")
            options = driving.AppOptions(app)
            options.add_argument("--automation")
            options.add_argument(str(project))
            driver = driving.open_session(port, options, 60)
            driver.set_script_timeout(300)
            wait(driver, lambda: driver.execute_script("return !!document.querySelector('.tab-bar .tab')"))
            ActionChains(driver).key_down(Keys.CONTROL).send_keys("`").key_up(Keys.CONTROL).perform()
            wait(driver, lambda: driver.execute_script("return !document.querySelector('.terminal-panel').hidden"))
            # Keystrokes first: the long output below has been seen to end the application.
            run_task(driver, "stty raw -echo; printf ready; exec cat")
            wait(driver, lambda: "ready" in driver.execute_script(SCREEN))
            times = driver.execute_async_script(ROUND_TRIPS, rounds)
            times.sort()
            median = statistics.median(times)
            p99 = times[min(len(times) - 1, int(0.99 * len(times)))]
            print(f"page keystroke: median {median:.2f} ms, p99 {p99:.2f} ms ({len(times)} rounds)", flush=True)
            driver.execute_script(STOP)

            ours, peer = [], []
            for _ in range(runs):
                start = time.perf_counter()
                run_task(driver, SEQ)
                # Watched inside the page: no script goes to it while it writes.
                try:
                    text = driver.execute_async_script(SCREEN_END)
                except WebDriverException as error:
                    print(f"page seq: the application stopped during the output ({error.msg})")
                    sys.exit(1)
                ours.append(time.perf_counter() - start)
                if "bytes skipped" in text or "10000000" not in text:
                    print("page seq: output was skipped or cut")
                    sys.exit(1)
                start = time.perf_counter()
                subprocess.run(["script", "-q", "-c", SEQ, "/dev/null"], stdout=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, check=True)
                peer.append(time.perf_counter() - start)
            a, b = statistics.median(ours), statistics.median(peer)
            print(f"page seq: ours {a * 1e3:.0f} ms (nothing skipped), script {b * 1e3:.0f} ms, ratio {a / b:.3f}")
        finally:
            driving.end(server, driver)


main()
