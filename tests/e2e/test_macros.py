"""Macros: recorded with Ctrl+Shift+M, played with Ctrl+Shift+P as one undo step, saved under a
name in the shared library and played from the Macros panel."""

import json

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def test_record_play_undo_save_and_play_from_the_list(launch, tmp_path):
    note = tmp_path / "list.txt"
    note.write_text("alpha\nbeta\ngamma")
    app = launch(note)
    app.wait_for_editor("alpha\nbeta\ngamma")
    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    app.ctrl(Keys.HOME)
    app.press("m", Keys.CONTROL, Keys.SHIFT)
    app.type("- ")
    app.press("m", Keys.CONTROL, Keys.SHIFT)
    app.wait_for_text("Macro recorded. Ctrl+Shift+P plays it.")

    app.press(Keys.DOWN)
    app.press(Keys.HOME)
    app.press("p", Keys.CONTROL, Keys.SHIFT)
    app.wait_for_editor("- alpha\n- beta\ngamma")
    app.ctrl("z")
    app.wait_for_editor("- alpha\nbeta\ngamma")

    app.button("Macros").click()
    dialog = ".macros-dialog"
    app.wait_for("the panel", lambda: app.driver.find_element(By.CSS_SELECTOR, dialog).is_displayed())
    app.driver.find_element(By.CSS_SELECTOR, ".macro-name").send_keys("Bullet")
    app.button("Save Last", within=dialog).click()
    app.wait_for("the library row", lambda: app.run("return document.querySelectorAll('.macro-row').length") == 1)
    library = app.folder / ".local/share/Inkhollow++/Macros/saved-macros.json"
    saved = json.loads(library.read_text())
    assert [m["name"] for m in saved] == ["Bullet"]
    assert library.parent.stat().st_mode & 0o777 == 0o700

    app.button("Play", within=dialog).click()
    app.wait_for_editor("- alpha\n- beta\ngamma")
