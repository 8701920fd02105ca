"""The menus' keys as the user changes them in the Keyboard Shortcuts panel, and the recent
files and folders the page reports and lists."""

import json

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def defaults(app):
    path = app.folder / ".config/Inkhollow++/defaults.json"
    return json.loads(path.read_text()) if path.exists() else {}


def shortcut_row(app, command_id):
    return app.driver.find_element(By.CSS_SELECTOR, f'.shortcut-row[data-id="{command_id}"]')


def row_keys(app, command_id):
    """The keys the panel shows for the command; None while the panel has no such row (also
    while the panel redraws its rows between finding one and reading it)."""
    return app.run(
        "const keys = document.querySelector(`.shortcut-row[data-id=\"${arguments[0]}\"] .shortcut-keys`);"
        " return keys ? keys.innerText.trim() : null;",
        command_id,
    )


def open_shortcuts_panel(app):
    app.ctrl(",")
    app.button("Keyboard Shortcuts\u2026", within=".prefs-dialog").click()
    app.wait_for("the shortcuts panel", lambda: row_keys(app, "new") == "Ctrl+N")


def test_a_recorded_key_runs_the_command_and_reset_brings_the_built_in_back(launch):
    app = launch()
    app.wait_for("the page", lambda: len(app.tabs()) == 1)
    app.ctrl("n")
    app.wait_for("Ctrl+N opens a tab through the menus", lambda: len(app.tabs()) == 2)

    open_shortcuts_panel(app)
    assert row_keys(app, "exit") == "Ctrl+Q"
    assert shortcut_row(app, "exit").find_elements(By.CLASS_NAME, "shortcut-button") == []
    shortcut_row(app, "new").find_element(By.XPATH, ".//button[text()='Record']").click()
    app.wait_for("recording", lambda: row_keys(app, "new") == "Type the new keys\u2026")
    app.press("k", Keys.CONTROL, Keys.ALT)
    app.wait_for("the new key is shown", lambda: row_keys(app, "new") == "Ctrl+Alt+K")
    app.wait_for(
        "the native binding is stored",
        lambda: {"id": "new", "key": "k", "modifiers": ["command", "option"]}
        in defaults(app).get("nativeKeyboardShortcuts", []),
    )

    # Ctrl+Q is Quit's; the panel says so and keeps what was there.
    shortcut_row(app, "find").find_element(By.XPATH, ".//button[text()='Record']").click()
    app.wait_for("recording Find", lambda: row_keys(app, "find") == "Type the new keys\u2026")
    app.press("q", Keys.CONTROL)
    app.wait_for_text("Ctrl+Q stays with Quit.")
    assert row_keys(app, "find") == "Ctrl+F"

    # Two commands on one key: the later one is warned about.
    shortcut_row(app, "find").find_element(By.XPATH, ".//button[text()='Record']").click()
    app.wait_for("recording Find again", lambda: row_keys(app, "find") == "Type the new keys\u2026")
    app.press("k", Keys.CONTROL, Keys.ALT)
    app.wait_for_text("Also the key of New File, which keeps it.")

    app.button("Done", within=".shortcuts-dialog").click()
    app.press("k", Keys.CONTROL, Keys.ALT)
    app.wait_for("Ctrl+Alt+K opens a tab", lambda: len(app.tabs()) == 3)
    app.ctrl("n")
    app.press(Keys.ESCAPE)
    assert len(app.tabs()) == 3, "Ctrl+N no longer opens a tab"

    app.ctrl(",")
    app.button("Keyboard Shortcuts\u2026", within=".prefs-dialog").click()
    app.wait_for("the panel shows the stored key", lambda: row_keys(app, "new") == "Ctrl+Alt+K")
    app.button("Reset All", within=".shortcuts-dialog").click()
    app.wait_for("the built-in key is back", lambda: row_keys(app, "new") == "Ctrl+N")
    app.button("Done", within=".shortcuts-dialog").click()
    app.ctrl("n")
    app.wait_for("Ctrl+N opens a tab again", lambda: len(app.tabs()) == 4)


def test_recent_files_and_folders_are_listed_and_open(launch, tmp_path):
    project = tmp_path / "project"
    project.mkdir()
    first = project / "first.txt"
    first.write_text("one\n")
    second = tmp_path / "second.txt"
    second.write_text("two\n")
    app = launch(first, second, project)
    app.wait_for("both files open", lambda: len(app.tabs()) == 2)
    app.wait_for(
        "the page reported the files and the folder",
        lambda: defaults(app).get("recentFiles") == [str(second), str(first)]
        and defaults(app).get("recentFolders") == [str(project)],
    )
    app.run("window.editorCommand('close')")
    app.wait_for("one tab left", lambda: len(app.tabs()) == 1)

    app.run("window.editorCommand('recent')")
    app.wait_for("the list", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".recent-row"))
    rows = [row.text for row in app.driver.find_elements(By.CSS_SELECTOR, ".recent-row .recent-name")]
    assert rows == ["second.txt", "first.txt", "project"]
    field = app.driver.find_element(By.CSS_SELECTOR, ".recent-dialog input")
    field.send_keys("first")
    app.wait_for(
        "the filter leaves one",
        lambda: len(app.driver.find_elements(By.CSS_SELECTOR, ".recent-row")) == 1,
    )
    field.send_keys(Keys.ENTER)
    app.wait_for("first.txt opens again", lambda: any(label == "first.txt" for label, _, _ in app.tabs()))

    # The desktop's own list has them too.
    xbel = app.folder / ".local/share/recently-used.xbel"
    app.wait_for("the desktop's list", lambda: xbel.exists() and str(second.name) in xbel.read_text())
