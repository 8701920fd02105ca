"""The terminal panel as a user reaches it: a shell typed into and resized, a saved Run task of
the project, all under the page's strict content policy."""

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import poll

WATCH_POLICY = """
window.__violations = [];
document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
"""
SCREEN_TEXT = """
const screen = [...document.querySelectorAll('.terminal-screen')].find((s) => !s.hidden);
return screen ? screen.querySelector('.xterm-rows').innerText : '';
"""


def screen(app):
    return app.run(SCREEN_TEXT) or ""


def sizes(app):
    """The answers of `stty size` on the screen, as (rows, columns)."""
    found = []
    for line in screen(app).splitlines():
        words = line.split()
        if len(words) == 2 and all(word.isdigit() for word in words):
            found.append((int(words[0]), int(words[1])))
    return found


def test_shell_types_resizes_and_keeps_the_policy(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    app.run(WATCH_POLICY)
    app.press("`", Keys.CONTROL)
    app.wait_for("a terminal", lambda: app.run("return !!document.querySelector('.terminal-panel:not([hidden]) .xterm')"))
    app.wait_for("the shell is ready", lambda: app.run("return document.activeElement?.classList.contains('xterm-helper-textarea')"))
    app.type("echo hi$((40+2))\n")
    app.wait_for("the echo", lambda: "hi42" in screen(app))

    app.type("stty size\n")
    before = app.wait_for("a size line", lambda: sizes(app)[-1:])[0]
    width, height = app.driver.get_window_size().values()
    app.driver.set_window_size(width - 300, height - 150)
    app.wait_for("a smaller window", lambda: app.driver.get_window_size()["width"] == width - 300)

    # The terminal refits and tells the process (a moment later): ask until its size changed.
    def resized():
        app.type("stty size\n")
        return poll(lambda: [size for size in sizes(app) if size != before], 1)

    after = app.wait_for("the process sees the new size", resized)[-1]
    assert after[0] < before[0] and after[1] < before[1], (before, after)
    app.type("exit 3\n")
    app.wait_for("the end line", lambda: "[exited with status 3]" in screen(app))
    assert app.run("return window.__violations") == []


def test_run_task_saved_for_the_project(launch, tmp_path):
    project = tmp_path / "proj"
    project.mkdir()
    app = launch(project)
    app.wait_for("the project", lambda: app.run("return document.querySelectorAll('.project-tree .tree-row').length") is not None)
    assert app.bridge({"action": "codingTasksSave", "build": "true", "run": "echo ran in $PWD"}) == {"value": True}
    app.run(WATCH_POLICY)
    app.press("`", Keys.CONTROL)
    app.wait_for("the panel", lambda: app.run("return !document.querySelector('.terminal-panel').hidden"))
    app.button("Run", within=".terminal-panel").click()
    app.wait_for("the command's output", lambda: f"ran in {project}" in screen(app) or f"ran in {project.resolve()}" in screen(app))
    app.wait_for("its status", lambda: "[exited with status 0]" in screen(app))
    tab = app.driver.find_elements(By.CSS_SELECTOR, ".terminal-tab.active")
    assert tab and "ended" in tab[0].get_attribute("class")
    assert app.run("return window.__violations") == []
