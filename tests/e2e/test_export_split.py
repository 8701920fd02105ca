"""Export to PDF and Split into Files from the File menu, with the native panels answered as
a user answers them: the save panel, the progress panel (Escape cancels it) and the folder
panel (cancelled here: GTK's folder chooser takes no typed folder from xdotool)."""

import subprocess
import time

from conftest import poll, xdotool, xdotool_search
from selenium.common.exceptions import ElementNotInteractableException
from selenium.webdriver.common.by import By

PROGRESS_TITLE = "^Exporting PDF$"


def choose(app, word):
    app.strip_menu(".file-menu").select_by_value(word)


def choose_once_shown(app, word):
    """The same, once the window brought back to the front takes clicks again."""

    def chosen():
        try:
            choose(app, word)
            return True
        except ElementNotInteractableException:
            return False

    app.wait_for("the File menu takes clicks", chosen)


def test_export_document_as_pdf_then_show_the_message(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("first line\nsecond line\n")
    app = launch(note)
    app.wait_for_editor("first line\nsecond line\n")

    choose(app, "exportPdf")
    app.answer_open_panel(tmp_path / "note.pdf", title="^Export Document as PDF$")
    app.wait_for_text("Exported 1 page to note.pdf")
    assert (tmp_path / "note.pdf").read_bytes().startswith(b"%PDF-")
    assert poll(lambda: not xdotool_search(PROGRESS_TITLE), 10)
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".glyphwick-pdf-")] == []
    assert app.button("Show in Folder", within=".message-bar")


def test_escape_in_the_progress_panel_cancels_the_export(launch, tmp_path):
    big = tmp_path / "big.txt"
    big.write_text("".join(f"line {i:07d} of a long document to export\n" for i in range(200_000)))
    app = launch(big)
    app.wait_for("the document", lambda: (app.editor_text() or "").startswith("line 0000000"), 60)

    choose(app, "exportPdf")
    app.answer_open_panel(tmp_path / "big.pdf", title="^Export Document as PDF$")
    panel = app.wait_for("the progress panel", lambda: xdotool_search(PROGRESS_TITLE), 30)[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", panel], capture_output=True, timeout=30)
    time.sleep(0.2)
    xdotool("key", "--window", panel, "Escape")
    app.wait_for("the panel closes", lambda: not xdotool_search(PROGRESS_TITLE), 60)
    time.sleep(0.5)
    assert not (tmp_path / "big.pdf").exists()
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".glyphwick-pdf-")] == []
    assert "Exported" not in (app.message() or "")  # a cancel is silent


def test_split_into_files_with_a_live_part_count(launch, tmp_path):
    note = tmp_path / "log.txt"
    note.write_text("a\nb\nc\nd\ne")
    app = launch(note)
    app.wait_for_editor("a\nb\nc\nd\ne")

    choose(app, "splitFiles")
    lines = app.wait_for("the split dialog", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".split-lines"))[0]
    lines.clear()
    lines.send_keys("0")
    assert app.driver.find_element(By.CSS_SELECTOR, ".split-count").text == "Enter at least one line per file."
    lines.clear()
    lines.send_keys("2")
    app.wait_for("the part count", lambda: app.driver.find_element(By.CSS_SELECTOR, ".split-count").text == "5 lines make 3 files.")
    app.button("Split\u2026", within=".split-dialog").click()
    # The folder panel opens over the window; cancelling it writes nothing and keeps the dialog.
    title = "^Choose a Destination for the Split Files$"
    panel = app.wait_for("the folder panel", lambda: xdotool_search(title))[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", panel], capture_output=True, timeout=30)
    time.sleep(0.3)
    xdotool("key", "Escape")
    app.wait_for("the folder panel closes", lambda: not xdotool_search(title))
    assert list(tmp_path.glob("log-parts")) == []
    assert app.driver.find_element(By.CSS_SELECTOR, ".split-dialog").is_displayed()


def test_closing_the_owner_window_stops_the_export(launch, tmp_path):
    big = tmp_path / "owner.txt"
    big.write_text("".join(f"line {i:07d} of a document whose window closes\n" for i in range(200_000)))
    app = launch(big)
    app.wait_for("the document", lambda: (app.editor_text() or "").startswith("line 0000000"), 60)
    owner = app.driver.current_window_handle
    # A second window keeps the application running once the owner is closed.
    app.driver.switch_to.new_window("window")
    app.driver.switch_to.window(owner)

    choose_once_shown(app, "exportPdf")
    app.answer_open_panel(tmp_path / "owner.pdf", title="^Export Document as PDF$")
    app.wait_for("the progress panel", lambda: xdotool_search(PROGRESS_TITLE), 30)
    app.driver.close()
    app.wait_for("the panel closes", lambda: not xdotool_search(PROGRESS_TITLE), 60)
    time.sleep(0.5)
    assert not (tmp_path / "owner.pdf").exists()
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".glyphwick-pdf-")] == []
