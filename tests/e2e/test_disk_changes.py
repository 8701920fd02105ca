"""Open documents follow their files when another program changes them."""

from selenium.webdriver.common.by import By

from conftest import poll


def change_outside(app, path, text, shown):
    """Writes as another program would, again until the page shows it (the window starts
    watching a moment after it opens the file)."""
    for _ in range(10):
        path.write_text(text)
        if poll(shown, 1.5):
            return
    assert shown(), f"the window did not follow the change of {path.name}"


def test_an_outside_edit_reloads_a_clean_tab_and_flags_an_edited_one(launch, tmp_path):
    clean = tmp_path / "clean.txt"
    clean.write_text("one\n")
    edited = tmp_path / "edited.txt"
    edited.write_text("two\n")
    app = launch(clean, edited)
    app.wait_for_editor("two\n")
    app.type("mine ")
    app.wait_for("the tab is marked unsaved", lambda: app.tabs()[-1] == ("edited.txt", True, True))

    change_outside(app, edited, "two, changed\n", lambda: app.message() == "edited.txt changed on disk")
    assert app.editor_text() == "mine two\n"
    app.button("Keep Mine", within=".message-bar").click()
    app.wait_for("the bar goes", lambda: app.message() is None)

    app.driver.find_elements(By.CSS_SELECTOR, ".tab-bar .tab .tab-label")[0].click()
    app.wait_for_editor("one\n")
    change_outside(app, clean, "one, changed\n", lambda: app.editor_text() == "one, changed\n")
    assert app.tabs()[0] == ("clean.txt", True, False)
    assert app.message() is None
