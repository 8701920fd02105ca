"""The end-to-end fixture: the real application, driven through WebKitWebDriver.

Every test gets `launch`, which starts a WebDriver server on a free port, opens a session
whose browser is `glyphwick++ --automation [files...]`, and hands back a `Session` with the
helpers tests use (run a script, wait for text, read the editor, press keys, answer the open
panel). Each launch has its own HOME and XDG folders; the driver and the application are
ended by pid when the test ends, whatever happened.
"""

import os
import subprocess
import time

import driving
import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

APP = os.environ.get("GWPP_APP", "")
SESSION_DEADLINE = float(os.environ.get("GWPP_E2E_SESSION_DEADLINE", "60"))
WAIT_SECONDS = float(os.environ.get("GWPP_E2E_WAIT", "20"))

OPEN_PANEL_TITLE = "^Open$"

# The editor's lines as the page draws them: one view, inside the editor's shadow root; the
# widgets inside a line (image cards) are not its text.
EDITOR_LINES_SCRIPT = """
const root = document.querySelector('main.editor')?.shadowRoot;
if (!root) return null;
return [...root.querySelectorAll('.cm-content .cm-line')].map((line) => {
  const text = line.cloneNode(true);
  text.querySelectorAll('.image-card').forEach((card) => card.remove());
  return text.textContent;
});
"""

# Calls the bridge from the page's main world, as page code does; answers {value} or {error}.
BRIDGE_SCRIPT = """
const done = arguments[arguments.length - 1];
window.webkit.messageHandlers.native.postMessage(arguments[0]).then(
  (value) => done({ value: value === undefined ? null : value }),
  (error) => done({ error: String(error && error.message) }));
"""


class Session:
    """One run of the application under a WebDriver session, with the helpers tests share."""

    def __init__(self, folder, binary, log_name="driver.log"):
        self.driver = None
        self.folder = folder  # this launch's HOME; the XDG folders are inside it
        self.binary = binary
        self.log = open(folder / log_name, "w+b")
        self.server, self.port = driving.start_driver(driving.fresh_environment(folder), self.log)

    @property
    def app_pid(self):
        return driving.program_pid(self.server, self.binary)

    def end(self):
        driving.end(self.server, self.driver)
        self.driver = None

    def output(self):
        """What the driver and the application printed."""
        self.log.flush()
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")[-20000:]

    # --- scripts ---------------------------------------------------------------------------
    def run(self, script, *args):
        """Runs a function body in the page's main world; answers its return value."""
        return self.driver.execute_script(script, *args)

    def run_async(self, script, *args):
        """Runs a body that ends by calling its last argument with the answer."""
        return self.driver.execute_async_script(script, *args)

    def bridge(self, request):
        """Posts `request` to the native side as the page does: {"value": ...} or {"error": ...}."""
        return self.run_async(BRIDGE_SCRIPT, request)

    # --- waiting ---------------------------------------------------------------------------
    def wait_for(self, what, ready, seconds=WAIT_SECONDS):
        """Polls `ready()` until it answers something true; fails naming `what`."""
        last = poll(ready, seconds)
        if not last:
            pytest.fail(f"not in time: {what} (last seen: {last!r})")
        return last

    def wait_for_text(self, text, seconds=WAIT_SECONDS):
        """Waits until the page's visible text holds `text`."""
        return self.wait_for(
            f"the page shows {text!r}",
            lambda: text in self.driver.find_element(By.TAG_NAME, "body").text,
            seconds,
        )

    def wait_for_editor(self, text, seconds=WAIT_SECONDS):
        """Waits until the editor shows exactly `text`."""
        self.wait_for(f"the editor shows {text!r}", lambda: self.editor_text() == text, seconds)

    # --- the page --------------------------------------------------------------------------
    def editor_text(self):
        lines = self.run(EDITOR_LINES_SCRIPT)
        return None if lines is None else "\n".join(lines)

    def tabs(self):
        """The tab row: [(label, active, modified), ...]."""
        return [
            tuple(row)
            for row in self.run(
                """return [...document.querySelectorAll('.tab-bar .tab')].map((tab) => [
                     tab.querySelector('.tab-label').textContent,
                     tab.classList.contains('active'), tab.classList.contains('modified')]);"""
            )
        ]

    def button(self, label, within="body"):
        """The visible button whose text is `label`; a title-strip control that did not fit is
        shown first by opening the strip's More list, as a user would."""
        for _ in range(2):
            for candidate in self.driver.find_elements(By.CSS_SELECTOR, f"{within} button"):
                if candidate.text == label and candidate.is_displayed():
                    return candidate
            if not self.run("return [...document.querySelectorAll('.strip-overflow[hidden] button')]"
                            ".some((b) => b.textContent === arguments[0])", label):
                break
            self.button("More").click()
        pytest.fail(f"no button {label!r} in {within}")

    def strip_menu(self, css):
        """The title strip's menu `css` as a selenium Select, from the More list if it sits there."""
        if self.run("return document.querySelector('.strip-overflow[hidden] ' + arguments[0]) !== null", css):
            self.button("More").click()
        return Select(self.driver.find_element(By.CSS_SELECTOR, css))

    def message(self):
        """The message bar's sentence, or None while it is hidden."""
        bar = self.driver.find_element(By.CSS_SELECTOR, ".message-bar")
        return bar.find_element(By.CLASS_NAME, "message-text").text if bar.is_displayed() else None

    # --- keys ------------------------------------------------------------------------------
    def type(self, text):
        """Types into whatever has the keyboard focus in the page."""
        ActionChains(self.driver).send_keys(text).perform()

    def press(self, key, *modifiers):
        """One chord, e.g. press("s", Keys.CONTROL)."""
        chain = ActionChains(self.driver)
        for modifier in modifiers:
            chain.key_down(modifier)
        chain.send_keys(key)
        for modifier in reversed(modifiers):
            chain.key_up(modifier)
        chain.perform()

    def ctrl(self, key):
        self.press(key, Keys.CONTROL)

    # --- native panels ---------------------------------------------------------------------
    def answer_open_panel(self, path, seconds=WAIT_SECONDS, title=OPEN_PANEL_TITLE):
        """Answers the application's open panel (a GTK file chooser; also a save panel, by its
        title) as a user would with the keyboard: Ctrl+L, the path into its location field,
        Enter."""
        window = self.wait_for("the open panel", lambda: xdotool_search(title))[0]
        deadline = time.monotonic() + seconds
        # Keys can come before the panel is ready for them, and the field ignores Enter while
        # it still completes the typed folder: the whole answer is given again until the panel
        # closes, each time only while the panel still has the focus.
        while xdotool_search(title):
            if time.monotonic() > deadline:
                pytest.fail("the open panel did not take the typed path")
            focus = subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
            if focus.returncode != 0:
                break
            time.sleep(0.2)
            xdotool("key", "--clearmodifiers", "ctrl+l", "ctrl+a")
            xdotool("type", "--delay", "5", str(path))
            time.sleep(0.3)
            xdotool("key", "Return")
            poll(lambda: not xdotool_search(title), 3)


def poll(ready, seconds):
    """Calls `ready()` until it answers something true or the time is up; answers the last."""
    deadline = time.monotonic() + seconds
    while True:
        last = ready()
        if last or time.monotonic() > deadline:
            return last
        time.sleep(0.05)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30, capture_output=True)


def xdotool_search(title):
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", title],
        capture_output=True,
        text=True,
        timeout=30,
    )
    return found.stdout.split()


@pytest.fixture
def launch(tmp_path):
    """launch(*files, args=(), binary=APP, home=None) -> Session. Every launch is ended when the
    test ends. `home` starts again in an earlier launch's folder (its session and settings)."""
    assert APP and os.access(APP, os.X_OK), "GWPP_APP must name the built glyphwick++"
    started = []

    def start(*files, args=(), binary=APP, home=None):
        folder = home or tmp_path / f"run{len(started) + 1}"
        folder.mkdir(exist_ok=True)
        session = Session(folder, binary, f"driver{len(started) + 1}.log")
        started.append(session)
        options = driving.AppOptions(binary)
        for argument in ["--automation", *args, *[str(f) for f in files]]:
            options.add_argument(argument)
        try:
            if not driving.wait_for_port(session.port, SESSION_DEADLINE):
                raise TimeoutError("the WebDriver server never listened")
            session.driver = driving.open_session(session.port, options, SESSION_DEADLINE)
        except Exception as error:
            session.end()
            pytest.fail(f"no WebDriver session: {error!r}\n{session.output()}")
        return session

    yield start
    for session in started:
        session.end()
        print(f"--- {session.folder.name}: driver and application output ---")
        print(session.output())
