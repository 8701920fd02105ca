"""A project folder as a user handles it: opened from the command line, browsed in the tree,
a file opened from it, renamed in place and moved to the Trash."""

import json
import os

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def tree_rows(app):
    return app.run(
        "return [...document.querySelectorAll('.project-tree .tree-row')]"
        ".map((row) => row.textContent.replace(/^[\u25B8\u25BE]/, ''));"
    )


def row(app, name):
    for candidate in app.driver.find_elements(By.CSS_SELECTOR, ".project-tree .tree-row"):
        if candidate.get_attribute("data-path").endswith("/" + name):
            return candidate
    raise AssertionError(f"no tree row {name!r} in {tree_rows(app)!r}")


def test_open_a_folder_open_a_file_from_the_tree_and_rename_it(launch, tmp_path):
    project = tmp_path / "proj"
    (project / "src").mkdir(parents=True)
    (project / "src" / "main.py").write_text("print('hi')\n")
    (project / "notes10.txt").write_text("ten\n")
    (project / "notes2.txt").write_text("two\n")
    (project / "node_modules").mkdir()
    app = launch(project)

    app.wait_for("the project's first level", lambda: tree_rows(app) == ["proj", "src", "notes2.txt", "notes10.txt"])
    assert app.driver.find_element(By.CSS_SELECTOR, ".title-project").text == "proj"

    row(app, "notes2.txt").click()
    app.wait_for_editor("two\n")
    assert app.tabs() == [("notes2.txt", True, False)]

    # A folder opens on Enter; the keyboard walks the tree.
    row(app, "src").click()
    app.wait_for("the folder's files", lambda: "main.py" in tree_rows(app))
    app.press(Keys.ARROW_DOWN)
    app.press(Keys.ENTER)
    app.wait_for_editor("print('hi')\n")

    row(app, "notes2.txt").click()
    app.wait_for("the tab of notes2.txt", lambda: app.tabs()[0][1] or app.tabs()[1][1])
    app.driver.find_element(By.CSS_SELECTOR, ".project-tree").send_keys(Keys.F2)
    field = app.wait_for("the rename field", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".tree-rename"))[0]
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("second.txt" + Keys.ENTER)
    app.wait_for("the file renamed on disk", lambda: (project / "second.txt").exists())
    assert not (project / "notes2.txt").exists()
    app.wait_for("the tree shows the new name", lambda: "second.txt" in tree_rows(app))
    app.wait_for("the tab follows", lambda: ("second.txt", True, False) in app.tabs())

    # Renaming onto an existing name is refused and changes nothing.
    row(app, "second.txt").click()
    app.driver.find_element(By.CSS_SELECTOR, ".project-tree").send_keys(Keys.F2)
    field = app.wait_for("the rename field", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".tree-rename"))[0]
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("notes10.txt" + Keys.ENTER)
    app.wait_for("the refusal", lambda: app.message() == "A file with that name already exists.")
    assert (project / "notes10.txt").read_text() == "ten\n"


def test_delete_asks_first_and_moves_the_file_to_the_trash(launch, tmp_path):
    project = tmp_path / "proj"
    project.mkdir()
    (project / "old.txt").write_text("old\n")
    app = launch(project)
    app.wait_for("the tree", lambda: "old.txt" in tree_rows(app))
    row(app, "old.txt").click()
    app.driver.find_element(By.CSS_SELECTOR, ".project-tree").send_keys(Keys.DELETE)
    app.wait_for("the question", lambda: app.message() == "Move \u201Cold.txt\u201D to the Trash?")
    assert (project / "old.txt").exists()
    app.button("Move to Trash", within=".message-bar").click()
    app.wait_for("the file leaves the folder", lambda: not (project / "old.txt").exists())
    trashed = app.folder / ".local/share/Trash/files/old.txt"
    assert trashed.read_text() == "old\n"
    app.wait_for("the tree drops it", lambda: "old.txt" not in tree_rows(app))


def test_a_fifo_in_the_project_is_refused_with_its_sentence(launch, tmp_path):
    project = tmp_path / "proj"
    project.mkdir()
    os.mkfifo(project / "pipe")
    (project / "after.txt").write_text("still served\n")
    app = launch(project)
    app.wait_for("the tree", lambda: "pipe" in tree_rows(app))
    row(app, "pipe").click()
    app.wait_for("the refusal", lambda: app.message() == "pipe: This is not a regular file.")
    # The shared workspace queue did not wait on the pipe: the next file opens.
    row(app, "after.txt").click()
    app.wait_for_editor("still served\n")


def test_a_saved_workspace_reopens_its_folders_and_files(launch, tmp_path):
    project = tmp_path / "proj"
    project.mkdir()
    (project / "a.txt").write_text("alpha\n")
    workspace = tmp_path / "mine.json"

    app = launch(project)
    app.wait_for("the folder's tree", lambda: tree_rows(app) == ["proj", "a.txt"])
    row(app, "a.txt").click()
    app.wait_for_editor("alpha\n")
    app.button("Save Workspace\u2026").click()
    app.answer_open_panel(workspace, title="^Save Workspace$")
    app.wait_for("the workspace file", lambda: workspace.exists())
    saved = json.loads(workspace.read_text())
    assert saved["folders"] == [str(project)]
    assert saved["documents"] == [str(project / "a.txt")]

    again = launch()
    again.button("Open Workspace\u2026").click()
    again.answer_open_panel(workspace, title="^Open Workspace$")
    again.wait_for("the workspace's tree", lambda: tree_rows(again) == ["proj", "a.txt"])
    # The tab and its text; a key the panel answerer sends late may land in the editor.
    again.wait_for("the document's tab", lambda: [t[:2] for t in again.tabs()] == [("a.txt", True)])
    assert "alpha" in again.editor_text()
