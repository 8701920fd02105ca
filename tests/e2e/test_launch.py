"""The program under automation: its command line, its windows as the session's browsing
contexts, and a session that asks before the editor page has loaded."""

import os
import shutil
import subprocess
import threading
import time

from pathlib import Path

from conftest import APP, poll, xdotool_search
from selenium.common.exceptions import WebDriverException

# Once the page has saved its session the title names its active document too.
WINDOW_TITLE = "^Glyphwick\\+\\+ Window [0-9]+( \u2014 .*)?$"
USAGE = "Usage: glyphwick++ [--automation | --show-all | --quick-capture | --quit] [--] [FILE...]"


def test_unknown_options_are_refused_with_the_usage():
    for arguments, refused in (
        (["--automation", "--port=4444"], "--port=4444"),
        (["--automation", "a.txt", "--verbose"], "--verbose"),
    ):
        run = subprocess.run([APP, *arguments], capture_output=True, text=True, timeout=30)
        assert (run.returncode, run.stdout) == (2, ""), arguments
        assert run.stderr == f"glyphwick++: unknown option {refused}\n{USAGE}\n"


def test_help_documents_automation():
    run = subprocess.run([APP, "--help"], capture_output=True, text=True, timeout=30)
    assert run.returncode == 0
    assert run.stdout.startswith(USAGE + "\n")
    assert "--automation" in run.stdout and "WebDriver" in run.stdout


def test_a_new_window_is_a_new_editor_window_and_closing_hides_it_without_quitting(launch):
    app = launch()
    app.wait_for("the page is ready", lambda: app.editor_text() == "")
    first = app.driver.current_window_handle
    app.driver.switch_to.new_window("window")
    assert app.driver.current_window_handle != first
    app.wait_for("the new window's page", lambda: app.editor_text() == "")
    app.wait_for("two windows on screen", lambda: len(xdotool_search(WINDOW_TITLE)) == 2)
    app.driver.close()
    app.wait_for("one window on screen", lambda: len(xdotool_search(WINDOW_TITLE)) == 1)
    app.driver.switch_to.window(first)
    assert app.bridge({"action": "pendingFiles"}) == {"value": []}
    # The last window's close hides it too: the application keeps running.
    pid = app.app_pid
    app.driver.close()
    app.wait_for("no window on screen", lambda: not xdotool_search(WINDOW_TITLE))
    time.sleep(1)
    assert os.path.exists(f"/proc/{pid}") and not zombie(pid)


def test_the_session_names_the_application_and_ends_it(launch):
    app = launch()
    app.wait_for("the page is ready", lambda: app.editor_text() == "")
    names = (app.driver.capabilities["browserName"], app.driver.capabilities["browserVersion"])
    assert names == ("glyphwick++", "1")  # WebKit leaves out the zero parts of 1.0.0
    pid = app.app_pid
    assert pid
    # The end of the session ends the program, so the driver may find a window gone while it
    # still closes it.
    try:
        app.driver.quit()
    except WebDriverException:
        pass
    app.driver = None
    assert poll(lambda: not os.path.exists(f"/proc/{pid}") or zombie(pid), 20)


def held_bundle(folder):
    """A copy of the built bundle whose editor page cannot finish loading until the returned
    named pipe is written: the page waits for a script read from it."""
    bundle = Path(APP).resolve().parent.parent
    copy = folder / "bundle"
    (copy / "bin").mkdir(parents=True)
    shutil.copy2(bundle / "bin" / "glyphwick++", copy / "bin")
    resources = copy / "Resources"
    shutil.copytree(bundle / "Resources", resources, ignore=shutil.ignore_patterns("gwpp-engine*"))
    page = (resources / "index.html").read_text()
    (resources / "index.html").write_text(page.replace("</head>", '<script src="held.js"></script></head>'))
    os.mkfifo(resources / "held.js")
    return copy / "bin" / "glyphwick++", resources / "held.js"


def test_a_session_asking_before_the_page_loaded_waits_for_it(launch, tmp_path):
    binary, pipe = held_bundle(tmp_path)
    started = {}
    thread = threading.Thread(target=lambda: started.update(app=launch(binary=binary)), daemon=True)
    thread.start()
    # The window is up (shown at the latest after its reveal delay), its page still loading.
    assert poll(lambda: xdotool_search(WINDOW_TITLE), 20)
    time.sleep(1)
    assert thread.is_alive() and not started
    with open(pipe, "w") as script:
        script.write("document.documentElement.dataset.held = 'done';\n")
    thread.join(30)
    app = started["app"]
    assert app.run("return document.documentElement.dataset.held") == "done"
    app.wait_for("the page is ready", lambda: app.editor_text() == "")


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True
