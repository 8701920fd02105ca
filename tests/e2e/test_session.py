"""The window session as a user meets it: a tab moved to another editor window goes with its
unsaved edits, through the tab's own menu."""

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

POPUP_LABELS = "return [...document.querySelectorAll('.popup-menu .popup-label')].map((l) => l.textContent);"


def tab_menu(app, label):
    """Right-clicks the tab named `label` and answers the labels of its menu."""
    for tab in app.driver.find_elements(By.CSS_SELECTOR, ".tab-bar .tab"):
        if tab.find_element(By.CLASS_NAME, "tab-label").get_attribute("textContent") == label:
            ActionChains(app.driver).context_click(tab).perform()
            return app.wait_for("the tab's menu", lambda: app.run(POPUP_LABELS))
    raise AssertionError(f"no tab {label}")


def choose(app, label):
    for item in app.driver.find_elements(By.CSS_SELECTOR, ".popup-menu .popup-item"):
        if item.find_element(By.CLASS_NAME, "popup-label").get_attribute("textContent") == label:
            item.click()
            return
    raise AssertionError(f"no menu entry {label}")


def test_a_tab_moves_to_another_window_with_its_edits(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("one\n")
    app = launch(note)
    app.wait_for_editor("one\n")
    app.type("edited ")
    app.wait_for("the unsaved mark", lambda: app.tabs() == [("note.txt", True, True)])
    first = app.driver.current_window_handle
    app.driver.switch_to.new_window("window")
    second = app.driver.current_window_handle
    app.wait_for("the second window's page", lambda: app.editor_text() == "")
    app.driver.switch_to.window(first)
    # The title names the window's document once its page has saved its session.
    second_title = app.wait_for(
        "the second window's title",
        lambda: next((w["title"] for w in app.bridge({"action": "editorWindows"})["value"] if "\u2014" in w["title"]), None),
    )

    labels = tab_menu(app, "note.txt")
    # Every other window is offered, this one is not.
    moves = [label for label in labels if label.startswith("Move to ")]
    assert moves == ["Move to New Window", f"Move to {second_title}"], labels
    choose(app, f"Move to {second_title}")
    app.wait_for("the tab leaves this window", lambda: "note.txt" not in [t[0] for t in app.tabs()])

    app.driver.switch_to.window(second)
    app.wait_for("the tab arrives, edits and all", lambda: ("note.txt", True, True) in app.tabs())
    app.wait_for_editor("edited one\n")
    # The file itself was not written by the move.
    assert note.read_text() == "one\n"
