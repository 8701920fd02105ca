"""The folder tools as a user reaches them: two folders compared and a changed file opened side
by side; duplicates found, an extra copy moved to the Trash, and a long scan cancelled."""

import json
import os

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

TEXTS = "return [...document.querySelectorAll(arguments[0])].filter((e) => e.offsetParent !== null).map((e) => e.textContent);"

# Each matching select's options by group label.
GROUPS = """
return [...document.querySelectorAll(arguments[0])].map((select) =>
  Object.fromEntries([...select.querySelectorAll('optgroup')].map((g) => [g.label, [...g.children].map((o) => o.value)])));
"""

PAIR_TEXTS = """
const host = document.querySelector('.folder-pair-host');
if (!host || document.querySelector('.folder-pair').hidden) return null;
return [...host.shadowRoot.querySelectorAll('.cm-content')].map((c) => c.innerText.trimEnd());
"""


def open_panel(app, tab):
    app.button("Folders").click()
    app.wait_for("the Folder Tools panel", lambda: app.run(TEXTS, ".folder-tools-dialog h1") == ["Folder Tools"])
    app.button(tab, within=".folder-tabs").click()


def choose(app, field_index, folder):
    """Picks a project folder in the field-th folder choice of the panel (duplicates, left,
    right)."""
    Select(app.driver.find_elements(By.CSS_SELECTOR, ".folder-choice")[field_index]).select_by_value(str(folder))


def text_of(app, selector):
    shown = app.run(TEXTS, selector)
    return shown[0] if shown else ""


def test_compare_two_folders_and_open_a_changed_pair(launch, tmp_path):
    left, right = tmp_path / "left", tmp_path / "right"
    for side, text in ((left, "one\ntwo\nthree\n"), (right, "one\nTWO\nthree\n")):
        (side / "src").mkdir(parents=True)
        (side / "src" / "note.txt").write_text(text)
        (side / "same.txt").write_text("same\n")
    (left / "gone.txt").write_text("old\n")
    (right / "new.txt").write_text("new\n")
    # The left folder comes from the project's roots, the right one from the recent folders.
    config = tmp_path / "run1/.config/Inkhollow++"
    config.mkdir(parents=True)
    (config / "defaults.json").write_text(json.dumps({"recentFolders": [str(right)]}))
    app = launch(left)
    app.wait_for("the project", lambda: len(app.run(TEXTS, ".project-tree .tree-row")) >= 2)
    open_panel(app, "Compare")
    app.wait_for(
        "the recent folder offered",
        lambda: app.run(GROUPS, ".folder-choice")[2] == {"Project": [str(left)], "Recent": [str(right)]},
    )
    choose(app, 1, left)
    choose(app, 2, right)
    app.button("Compare", within=".folder-form").click()
    app.wait_for(
        "the kind counts",
        lambda: text_of(app, ".folder-counts").startswith("1 changed \u00B7 1 added \u00B7 1 removed \u00B7 1 unchanged"),
    )
    assert app.run(TEXTS, ".change-list .change-path-text") == ["gone.txt", "new.txt", "src/note.txt"]

    # The filter narrows the list; the changed row opens both texts, read-only.
    app.driver.find_element(By.CSS_SELECTOR, ".folder-filter").send_keys("note")
    app.wait_for("the filtered list", lambda: app.run(TEXTS, ".change-list .change-path-text") == ["src/note.txt"])
    app.driver.find_element(By.CSS_SELECTOR, ".folder-change.changed").click()
    app.wait_for("the two panes", lambda: app.run(PAIR_TEXTS) == ["one\ntwo\nthree", "one\nTWO\nthree"])
    app.button("Next Difference", within=".folder-pair").click()
    app.button("Back", within=".folder-pair").click()

    # A file changed since the compare cannot be shown; Compare again brings fresh results.
    (right / "src" / "note.txt").write_text("one\nTWO\nthree\nfour\n")
    app.driver.find_element(By.CSS_SELECTOR, ".folder-change.changed").click()
    app.wait_for("the pair's error", lambda: "changed after the scan began" in text_of(app, ".folder-pair-note"))
    app.button("Compare again", within=".folder-pair").click()
    # The old row stays until the new results come: wait for the new size.
    app.wait_for("the new results", lambda: app.run(TEXTS, ".change-list .change-sizes") == ["14 bytes \u2192 19 bytes"])
    app.driver.find_element(By.CSS_SELECTOR, ".folder-change.changed").click()
    app.wait_for("the new text", lambda: app.run(PAIR_TEXTS) == ["one\ntwo\nthree", "one\nTWO\nthree\nfour"])


def test_duplicates_trash_an_extra_copy_and_cancel_a_long_scan(launch, tmp_path):
    small = tmp_path / "small"
    (small / "a").mkdir(parents=True)
    for name in ("a/copy1.txt", "copy2.txt"):
        (small / name).write_text("twice\n")
    (small / "other.txt").write_text("once\n")
    # Sparse files hash for long without filling the disk.
    big = tmp_path / "big"
    big.mkdir()
    for index in range(4):
        with open(big / f"zeros{index}", "wb") as handle:
            handle.truncate(8 << 30)
    app = launch(small, big)
    app.wait_for("the project", lambda: len(app.run(TEXTS, ".project-tree .tree-row")) >= 2)
    open_panel(app, "Duplicates")
    choose(app, 0, small)
    app.button("Find Duplicates").click()
    app.wait_for("the summary", lambda: text_of(app, ".folder-summary").startswith("3 files \u00B7 1 group \u00B7 6 bytes reclaimable"))
    assert app.run(TEXTS, ".duplicate-path-text") == ["a/copy1.txt", "copy2.txt"]

    trash_buttons = [b for b in app.driver.find_elements(By.CSS_SELECTOR, ".duplicate-path button") if b.text == "Move to Trash"]
    trash_buttons[1].click()
    app.wait_for("the question", lambda: text_of(app, ".folder-confirm-text") == "Move \u201Ccopy2.txt\u201D to the Trash?")
    app.button("Move to Trash", within=".folder-confirm").click()
    app.wait_for("the copy gone", lambda: not (small / "copy2.txt").exists())
    # The last copy of the group stays: its Trash button is off.
    app.wait_for("one copy left", lambda: app.run(TEXTS, ".duplicate-path-text") == ["a/copy1.txt"])
    last = [b for b in app.driver.find_elements(By.CSS_SELECTOR, ".duplicate-path button") if b.text == "Move to Trash"]
    assert not last[0].is_enabled()
    assert (small / "a" / "copy1.txt").exists()

    # Escape cancels a long scan.
    choose(app, 0, big)
    app.button("Find Duplicates").click()
    app.wait_for(
        "the byte progress",
        lambda: text_of(app, ".folder-progress-text").startswith(("Hashing", "Comparing")),
    )
    app.press(Keys.ESCAPE)
    app.wait_for("the cancel note", lambda: text_of(app, ".folder-message") == "Folder scan cancelled.")
    assert app.run("return document.querySelector('.folder-progress').hidden;")
    assert os.path.exists(big / "zeros0")
