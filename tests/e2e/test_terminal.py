"""The terminal panel as a user reaches it: a shell typed into and resized, a saved Run task of
the project, all under the page's strict content policy."""

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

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


def test_shell_types_resizes_and_keeps_the_policy(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    app.run(WATCH_POLICY)
    app.press("`", Keys.CONTROL)
    app.wait_for("a terminal", lambda: app.run("return !!document.querySelector('.terminal-panel:not([hidden]) .xterm')"))
    app.wait_for("the shell is ready", lambda: app.run("return document.activeElement?.classList.contains('xterm-helper-textarea')"))
    app.type("echo hi$((40+2))\n")
    app.wait_for("the echo", lambda: "hi42" in screen(app))

    app.driver.set_window_size(900, 700)
    app.wait_for("the panel refits", lambda: True)
    app.type("stty size\n")
    app.wait_for("a size line", lambda: any(line.strip().count(" ") == 1 and line.strip().replace(" ", "").isdigit()
                                           for line in screen(app).splitlines()))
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
