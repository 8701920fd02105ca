"""The end-to-end fixture: the real application, driven through WebKitWebDriver.

Every test gets `launch`, which starts a WebDriver server on a free port, opens a session
whose browser is `glyphwick++ --automation [files...]`, and hands back a `Session` with the
helpers tests use (run a script, wait for text, read the editor, press keys, answer the open
panel). Each launch has its own HOME and XDG folders; the driver and the application are
ended by pid when the test ends, whatever happened.
"""

import os
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.options import ArgOptions

APP = os.environ.get("GWPP_APP", "")
DRIVER = os.environ.get("GWPP_WEBDRIVER", "WebKitWebDriver")
# A program that dies before it connects would keep the driver waiting for ever.
SESSION_DEADLINE = float(os.environ.get("GWPP_E2E_SESSION_DEADLINE", "60"))
WAIT_SECONDS = float(os.environ.get("GWPP_E2E_WAIT", "20"))

OPEN_PANEL_TITLE = "^Open$"

# The editor's lines as the page draws them: one view, inside the editor's shadow root.
EDITOR_LINES_SCRIPT = """
const root = document.querySelector('main.editor')?.shadowRoot;
if (!root) return null;
return [...root.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent);
"""

# Calls the bridge from the page's main world, as page code does; answers {value} or {error}.
BRIDGE_SCRIPT = """
const done = arguments[arguments.length - 1];
window.webkit.messageHandlers.native.postMessage(arguments[0]).then(
  (value) => done({ value: value === undefined ? null : value }),
  (error) => done({ error: String(error && error.message) }));
"""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def descendants(pid):
    """The processes below `pid`, children first, read from /proc."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Session:
    """One run of the application under a WebDriver session, with the helpers tests share."""

    def __init__(self, driver, folder, server, log, binary):
        self.driver = driver
        self.binary = binary
        self.folder = folder  # this launch's HOME; the XDG folders are inside it
        self.server = server  # the WebKitWebDriver process
        self.log = log

    # --- the application's process -------------------------------------------------------
    @property
    def app_pid(self):
        for pid in descendants(self.server.pid):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(self.binary):
                    return pid
            except OSError:
                continue
        return None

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
        """The visible button whose text is `label`."""
        for candidate in self.driver.find_elements(By.CSS_SELECTOR, f"{within} button"):
            if candidate.text == label and candidate.is_displayed():
                return candidate
        pytest.fail(f"no button {label!r} in {within}")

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
    def answer_open_panel(self, path, seconds=WAIT_SECONDS):
        """Answers the application's open panel (a GTK file chooser) as a user would with the
        keyboard: its location field takes the typed path, Enter opens it."""
        window = self.wait_for("the open panel", lambda: xdotool_search(OPEN_PANEL_TITLE))[0]
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "ctrl+l")
        xdotool("type", "--delay", "5", str(path))
        # The field ignores Enter while it still completes the typed folder: press it again
        # until the panel closes, each time only while the panel still has the focus.
        deadline = time.monotonic() + seconds
        while xdotool_search(OPEN_PANEL_TITLE):
            if time.monotonic() > deadline:
                pytest.fail("the open panel did not take the typed path")
            time.sleep(0.3)
            focus = subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
            if focus.returncode != 0:
                break
            xdotool("key", "Return")
            poll(lambda: not xdotool_search(OPEN_PANEL_TITLE), 2)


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


class AppOptions(ArgOptions):
    """The session's capabilities: our browser name, the program and its arguments."""

    def __init__(self, binary):
        super().__init__()
        self.binary = binary

    @property
    def default_capabilities(self):
        return {"browserName": "glyphwick++"}

    def to_capabilities(self):
        options = {"binary": str(self.binary), "args": self.arguments}
        return {**self._caps, "webkitgtk:browserOptions": options}


def _wait_for_port(port, deadline):
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


def _start_session(port, binary, arguments, seconds):
    """Opens the WebDriver session in a thread, so that a session that never comes is given
    up at the deadline. Answers (thread, {"driver": ...} or {"error": ...})."""
    outcome = {}
    deadline = time.monotonic() + seconds

    def connect():
        try:
            if not _wait_for_port(port, deadline):
                raise RuntimeError("the WebDriver server never listened")
            options = AppOptions(binary)
            for argument in arguments:
                options.add_argument(argument)
            url = f"http://127.0.0.1:{port}"
            outcome["driver"] = webdriver.Remote(command_executor=url, options=options)
        except Exception as error:  # reported by the caller, with the driver's log
            outcome["error"] = error

    thread = threading.Thread(target=connect, daemon=True)
    thread.start()
    thread.join(seconds)
    return thread, outcome


@pytest.fixture
def launch(tmp_path):
    """launch(*files, args=(), binary=APP) -> Session. Every launch is ended when the test ends."""
    assert APP and os.access(APP, os.X_OK), "GWPP_APP must name the built glyphwick++"
    started = []

    def start(*files, args=(), binary=APP):
        folder = tmp_path / f"run{len(started) + 1}"
        env = dict(os.environ)
        env["HOME"] = str(folder)
        for name, sub in (
            ("XDG_CONFIG_HOME", ".config"),
            ("XDG_DATA_HOME", ".local/share"),
            ("XDG_CACHE_HOME", ".cache"),
            ("XDG_STATE_HOME", ".local/state"),
        ):
            (folder / sub).mkdir(parents=True, exist_ok=True)
            env[name] = str(folder / sub)
        env.pop("GWPP_KEY_MATERIAL", None)
        port = free_port()
        log = open(folder / "driver.log", "w+b")
        server = subprocess.Popen(
            [DRIVER, f"--port={port}"],
            env=env,
            stdout=log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        session = Session(None, folder, server, log, binary)
        started.append(session)
        arguments = ["--automation", *args, *[str(f) for f in files]]
        thread, outcome = _start_session(port, binary, arguments, SESSION_DEADLINE)
        if thread.is_alive():
            end(session)
            pytest.fail(f"no WebDriver session within {SESSION_DEADLINE:.0f} s\n{read_log(session)}")
        if "error" in outcome:
            end(session)
            pytest.fail(f"no WebDriver session: {outcome['error']}\n{read_log(session)}")
        session.driver = outcome["driver"]
        return session

    yield start
    for session in started:
        end(session)
        print(f"--- {session.folder.name}: driver and application output ---")
        print(read_log(session))


def end(session):
    """Asks the driver to close the session briefly, then kills what is left, by pid."""
    if session.driver is not None:
        closer = threading.Thread(target=_quit, args=(session.driver,), daemon=True)
        closer.start()
        closer.join(5)
        session.driver = None
    for pid in reversed(descendants(session.server.pid)):
        kill(pid)
    kill(session.server.pid)
    session.server.wait(timeout=30)


def _quit(driver):
    try:
        driver.quit()
    except (WebDriverException, OSError):
        pass


def read_log(session):
    session.log.flush()
    session.log.seek(0)
    return session.log.read().decode("utf-8", "replace")[-20000:]
