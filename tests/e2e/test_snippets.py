"""User snippets: made in the Snippets panel, kept in the user defaults, expanded in the
editor after their trigger with Tab or from the completion list."""

import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

BODY = "for item in items:\n    pass"
POPUP_SCRIPT = """
const root = document.querySelector('main.editor').shadowRoot;
return root.querySelector('.cm-tooltip-autocomplete') !== null;
"""


def test_a_snippet_from_the_panel_expands_by_tab_and_from_the_list(launch, tmp_path):
    script = tmp_path / "tool.py"
    script.write_text("")
    app = launch(script)
    app.wait_for_editor("")
    app.button("Snippets").click()
    dialog = ".snippets-dialog"
    app.wait_for("the panel", lambda: app.driver.find_element(By.CSS_SELECTOR, dialog).is_displayed())
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-name").send_keys("Each item")
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-trigger").send_keys("each")
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-language").send_keys("python")
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-body").send_keys(BODY.replace("\n", Keys.ENTER))
    app.button("Save", within=dialog).click()
    app.wait_for("the list row", lambda: app.run("return document.querySelectorAll('.snippet-row').length") == 1)
    stored = app.bridge({"action": "userSnippets"})["value"]
    assert [(s["trigger"], s["language"], s["body"]) for s in stored] == [("each", "python", BODY)]

    # A trigger that is taken in this language is refused with the native sentence.
    app.button("New", within=dialog).click()
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-name").send_keys("Again")
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-trigger").send_keys("EACH")
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-language").send_keys("python")
    app.driver.find_element(By.CSS_SELECTOR, ".snippet-body").send_keys("x")
    app.button("Save", within=dialog).click()
    app.wait_for_text("That trigger is already used in this language.")
    app.button("Done", within=dialog).click()

    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    app.type("x = each")
    app.press(Keys.TAB)
    app.wait_for_editor("x = " + BODY)

    app.press(Keys.ENTER)
    app.type("ea")
    app.wait_for("the completion list", lambda: app.run(POPUP_SCRIPT))
    time.sleep(0.3)  # the list ignores keys for a moment after it opens
    app.press(Keys.ENTER)
    app.wait_for("the body from the list", lambda: (app.editor_text() or "").count("for item in items:") == 2)
    assert "ea" not in app.editor_text().splitlines()[2]
