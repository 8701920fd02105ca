"""Searching a project, previewing a replacement file by file and writing it, and bringing a
document back from its Local History."""

import json
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def hits(app):
    return app.run(
        "return [...document.querySelectorAll('.search-panel .search-group')].map((group) => ["
        "group.querySelector('.search-file-name').textContent,"
        "[...group.querySelectorAll('.search-hit mark')].map((mark) => mark.textContent)]);"
    )


def summary(app):
    return app.run("return document.querySelector('.search-summary')?.textContent ?? '';")


def test_search_preview_and_replace_across_the_project(launch, tmp_path):
    project = tmp_path / "proj"
    (project / "sub").mkdir(parents=True)
    (project / "build").mkdir()
    (project / "a.txt").write_text("alpha beta\nsecond alpha\n")
    (project / "sub" / "b.md").write_text("ALPHA in notes\n")
    (project / "build" / "out.txt").write_text("alpha, built\n")
    (project / "busy.txt").write_text("alpha here\n")
    (project / "image.bin").write_bytes(b"\x00\x01alpha")
    app = launch(project, project / "a.txt", project / "busy.txt")
    app.wait_for("both tabs", lambda: [tab[0] for tab in app.tabs()] == ["a.txt", "busy.txt"])
    # busy.txt gets an unsaved edit: the replacement must leave it alone.
    app.wait_for_editor("alpha here\n")
    app.type("x")
    app.wait_for("busy.txt is modified", lambda: ("busy.txt", True, True) in app.tabs())

    app.press("f", Keys.CONTROL, Keys.SHIFT)
    field = app.wait_for("the search field", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".search-panel .search-query"))[0]
    field.send_keys("alpha")
    app.wait_for("the results", lambda: summary(app) == "4 results in 3 files, 1 not searched")
    assert sorted(hits(app)) == sorted([["a.txt", ["alpha", "alpha"]], ["busy.txt", ["alpha"]], ["b.md", ["ALPHA"]]])

    # Match case narrows as the user types nothing more; a bad pattern says why under the field.
    app.button("Aa", within=".search-panel").click()
    app.wait_for("case-sensitive results", lambda: summary(app) == "3 results in 2 files, 1 not searched")
    app.button(".*", within=".search-panel").click()
    field.send_keys(Keys.END, "(")
    app.wait_for("the pattern's error", lambda: app.run("return document.querySelector('.search-error').textContent") != "")
    field.send_keys(Keys.BACKSPACE)
    app.wait_for("results again", lambda: summary(app) == "3 results in 2 files, 1 not searched")

    # A click opens the file at its match.
    app.driver.find_elements(By.CSS_SELECTOR, ".search-panel .search-hit")[1].click()
    app.wait_for("a.txt shown", lambda: ("a.txt", True, False) in app.tabs())
    app.wait_for("the match selected", lambda: app.run("return getSelection().toString()") == "alpha")

    # Replace with a group: preview, leave one change out, apply.
    app.press("h", Keys.CONTROL, Keys.SHIFT)
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("(alph)a")
    replacement = app.driver.find_element(By.CSS_SELECTOR, ".search-panel .search-replacement")
    replacement.send_keys("$1A")
    app.button("Preview", within=".search-panel").click()
    app.wait_for("the preview", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".replace-dialog .replace-change"))
    assert app.run("return [...document.querySelectorAll('.replace-dialog ins')].map((n) => n.textContent)") == ["alphA"] * 3
    assert "Save busy.txt first." in app.driver.find_element(By.CSS_SELECTOR, ".replace-dialog").text
    checks = app.driver.find_elements(By.CSS_SELECTOR, ".replace-dialog .replace-change-check")
    enabled = [box for box in checks if box.is_enabled()]
    assert len(enabled) == 2
    enabled[1].click()
    app.button("Apply", within=".replace-dialog").click()
    app.wait_for("the message", lambda: app.message() == "Replaced in 1 file.")
    assert (project / "a.txt").read_text() == "alphA beta\nsecond alpha\n"
    assert (project / "busy.txt").read_text() == "alpha here\n"
    assert (project / "build" / "out.txt").read_text() == "alpha, built\n"
    # The clean tab shows the new text; the old one is in Local History.
    app.wait_for("a.txt reloaded", lambda: app.editor_text() == "alphA beta\nsecond alpha\n")
    listed = app.bridge({"action": "historyList", "key": str(project / "a.txt")})["value"]
    assert [row["text"] for row in listed] == ["alpha beta\nsecond alpha\n"]

    # A file changed after the preview is refused as sent, and the preview can run again.
    app.button("Preview", within=".search-panel").click()
    app.wait_for("the preview", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".replace-dialog .replace-change"))
    (project / "a.txt").write_text("alpha, changed behind the preview\n")
    app.button("Apply", within=".replace-dialog").click()
    error = ".replace-dialog .dialog-error"
    app.wait_for("the refusal", lambda: app.run(f"return document.querySelector('{error}')?.textContent") ==
                 "a.txt changed since the preview. Run the preview again.")
    app.button("Run Preview Again", within=".replace-dialog").click()
    app.wait_for("the new text in the preview", lambda: "changed behind the preview" in
                 app.driver.find_element(By.CSS_SELECTOR, ".replace-dialog").text)


def test_restore_a_version_from_local_history(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("first version\n")
    app = launch(note)
    app.wait_for_editor("first version\n")
    app.type("second, ")
    app.ctrl("s")
    app.wait_for("saved", lambda: note.read_text() == "second, first version\n")
    app.wait_for("the tab is clean", lambda: app.tabs() == [("note.txt", True, False)])

    # From the tab's own menu.
    ActionChains(app.driver).context_click(app.driver.find_element(By.CSS_SELECTOR, ".tab-bar .tab")).perform()
    item = app.wait_for("the tab's menu", lambda: [
        node for node in app.driver.find_elements(By.CSS_SELECTOR, ".popup-menu .popup-item")
        if node.find_element(By.CLASS_NAME, "popup-label").get_attribute("textContent") == "Local History"])
    item[0].click()
    rows = app.wait_for("two versions", lambda: len(app.driver.find_elements(By.CSS_SELECTOR, ".history-panel .history-row")) == 2
                        and app.driver.find_elements(By.CSS_SELECTOR, ".history-panel .history-row"))
    rows[1].click()
    app.wait_for("the comparison", lambda: app.driver.find_element(By.CSS_SELECTOR, ".diff-pane").is_displayed())
    assert "Local History" in app.driver.find_element(By.CSS_SELECTOR, ".diff-title").text
    app.button("Inline", within=".diff-pane").click()
    app.driver.find_elements(By.CSS_SELECTOR, ".history-panel .history-restore")[1].click()
    app.wait_for_editor("first version\n")
    assert app.tabs() == [("note.txt", True, True)]
    # Snapshot Now kept the text the restore replaced.
    listed = app.bridge({"action": "historyList", "key": str(note)})["value"]
    assert [row["text"] for row in listed][:1] == ["second, first version\n"]
    # The restore is one edit: one undo brings the saved text back.
    app.run("document.querySelector('main.editor').shadowRoot.querySelector('.cm-content').focus()")
    app.ctrl("z")
    app.wait_for_editor("second, first version\n")

    # Clear History asks first; the panel opens from the keyboard too.
    app.button("Close", within=".history-panel").click()
    app.press("h", Keys.CONTROL, Keys.ALT)
    app.wait_for("the panel again", lambda: app.driver.find_element(By.CSS_SELECTOR, ".history-panel").is_displayed())
    app.button("Clear History\u2026", within=".history-panel").click()
    cleared = time.time()
    app.button("Clear History", within=".history-clear-dialog").click()
    app.wait_for("no versions", lambda: app.run("return document.querySelector('.history-note').textContent") == "No earlier versions yet.")
    # Every earlier version is gone; the edited tab's session recordings may keep its text anew.
    assert all(row["time"] >= cleared for row in app.bridge({"action": "historyList", "key": str(note)})["value"])


def test_linked_notes_of_a_markdown_note(launch, tmp_path):
    project = tmp_path / "notes"
    project.mkdir()
    (project / "plan.md").write_text("Next: [[ideas]]\n")
    (project / "log.md").write_text("Worked on the [[Plan|plan]].\n")
    (project / "ideas.md").write_text("# Ideas\n")
    (project / "other.md").write_text("no links\n")
    app = launch(project, project / "plan.md")
    links = ".linked-notes .linked-note"
    app.wait_for("the linked notes", lambda: [node.text for node in app.driver.find_elements(By.CSS_SELECTOR, links)]
                 == ["\u2190 log.md", "ideas.md \u2192"])
    app.driver.find_elements(By.CSS_SELECTOR, links)[1].click()
    app.wait_for_editor("# Ideas\n")
    # ideas.md is linked from plan.md, which is open: its own text counts.
    app.wait_for("the links of ideas.md", lambda: [node.text for node in app.driver.find_elements(By.CSS_SELECTOR, links)]
                 == ["\u2190 plan.md"])
