"""A program under WebKitWebDriver: a server on a free port, a session whose browser is the
program, fresh HOME and XDG folders, and an end that kills what was started, by pid.
Shared by the end-to-end fixture and the automation benchmark."""

import os
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.options import ArgOptions

DRIVER = os.environ.get("GWPP_WEBDRIVER", "WebKitWebDriver")


class AppOptions(ArgOptions):
    """The session's capabilities: the browser's name, the program and its arguments."""

    def __init__(self, binary, browser_name="glyphwick++"):
        super().__init__()
        self.binary = binary
        self.set_capability("browserName", browser_name)

    def to_capabilities(self):
        options = {"binary": str(self.binary), "args": self.arguments}
        return {**self._caps, "webkitgtk:browserOptions": options}


def fresh_environment(folder):
    """This process's environment with HOME and the XDG folders inside `folder`."""
    env = dict(os.environ, HOME=str(folder))
    for name, sub in (
        ("XDG_CONFIG_HOME", ".config"),
        ("XDG_DATA_HOME", ".local/share"),
        ("XDG_CACHE_HOME", ".cache"),
        ("XDG_STATE_HOME", ".local/state"),
    ):
        (folder / sub).mkdir(parents=True, exist_ok=True)
        env[name] = str(folder / sub)
    env.pop("GWPP_KEY_MATERIAL", None)
    # No launch installs the Skyferry CLI by itself; a test that wants it says so.
    defaults = folder / ".config/Inkhollow++/defaults.json"
    if not defaults.exists():
        defaults.parent.mkdir(parents=True, exist_ok=True)
        defaults.write_text('{"skyFerryInstallOnLaunch": false}')
    return env


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_driver(env, log):
    """Starts WebKitWebDriver with its output in `log`; answers (process, port)."""
    port = free_port()
    server = subprocess.Popen(
        [DRIVER, f"--port={port}"], env=env, stdout=log, stderr=subprocess.STDOUT,
        start_new_session=True,
    )
    return server, port


def wait_for_port(port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


def open_session(port, options, seconds):
    """Opens the session in a thread, so that a session that never comes (a program that dies
    before it connects keeps the driver waiting for ever) is given up after `seconds`.
    Answers the driver; raises TimeoutError or what went wrong."""
    outcome = {}

    def connect():
        try:
            url = f"http://127.0.0.1:{port}"
            outcome["driver"] = webdriver.Remote(command_executor=url, options=options)
        except Exception as error:  # handed to the caller
            outcome["error"] = error

    thread = threading.Thread(target=connect, daemon=True)
    thread.start()
    thread.join(seconds)
    if thread.is_alive():
        raise TimeoutError(f"no WebDriver session within {seconds:.0f} s")
    if "error" in outcome:
        raise outcome["error"]
    return outcome["driver"]


def descendants(pid):
    """The processes below `pid`, read from /proc, parents before their children."""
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


def program_pid(server, binary):
    """The pid of `binary` started by the driver `server`, or None."""
    for pid in descendants(server.pid):
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(binary):
                return pid
        except OSError:
            continue
    return None


def end(server, driver=None):
    """Gives the session a moment to close, then kills the driver and all it started, by pid."""
    if driver is not None:
        closer = threading.Thread(target=_quit, args=(driver,), daemon=True)
        closer.start()
        closer.join(5)
    for pid in reversed(descendants(server.pid)):
        _kill(pid)
    _kill(server.pid)
    server.wait(timeout=30)


def _quit(driver):
    try:
        driver.quit()
    except (WebDriverException, OSError):
        pass


def _kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
