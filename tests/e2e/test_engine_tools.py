"""The engine inside the editor as a user meets it: a document locked, the application started
again and the document unlocked; a CSV file shown as a grid and sorted by a column."""

import shutil

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

BEGIN = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----"
KEY_MATERIAL = ".config/Inkhollow++/key-material.json"


def choose_tool(app, label):
    app.strip_menu(".tools-menu").select_by_visible_text(label)


def dialog_inputs(app, dialog):
    return app.driver.find_elements(By.CSS_SELECTOR, f".{dialog} input.dialog-input")


def test_a_locked_document_opens_again_with_its_password(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("secret words\n")
    app = launch(note)
    app.wait_for_editor("secret words\n")
    choose_tool(app, "Lock Document\u2026")
    app.wait_for("the lock dialog", lambda: dialog_inputs(app, "lock-dialog"))
    password, again = dialog_inputs(app, "lock-dialog")[:2]
    password.send_keys("correct horse")
    again.send_keys("correct horse")
    app.button("Lock and Save", within=".lock-dialog").click()
    app.wait_for("the file is locked", lambda: note.read_text().startswith(BEGIN))
    assert "secret words" not in note.read_text()
    app.wait_for("the notice", lambda: app.message() == "The document was locked and saved.")
    assert app.tabs() == [("note.txt", True, False)]

    # Started again, with the same key material, the file asks for its password.
    again_app = launch(note)
    target = again_app.folder / KEY_MATERIAL
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(app.folder / KEY_MATERIAL, target)
    again_app.wait_for("the unlock prompt", lambda: dialog_inputs(again_app, "unlock-dialog"))
    locked_text = note.read_text()
    dialog_inputs(again_app, "unlock-dialog")[0].send_keys("wrong")
    again_app.button("Unlock", within=".unlock-dialog").click()
    again_app.wait_for(
        "the refusal", lambda: again_app.driver.find_element(By.CSS_SELECTOR, ".dialog-error").text
    )
    assert note.read_text() == locked_text
    field = dialog_inputs(again_app, "unlock-dialog")[0]
    field.clear()
    field.send_keys("correct horse")
    again_app.button("Unlock", within=".unlock-dialog").click()
    again_app.wait_for_editor("secret words\n")
    assert again_app.tabs() == [("note.txt", True, False)]
    assert "secret words" not in (again_app.message() or "")

    # Edited and saved, it stays locked.
    again_app.type("more ")
    again_app.ctrl("s")
    again_app.wait_for("saved locked", lambda: note.read_text() != locked_text)
    assert note.read_text().startswith(BEGIN)
    assert "more" not in note.read_text()


def grid_column(app, column):
    return app.run(
        """return [...document.querySelectorAll('.csv-rows .csv-row')]
             .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
             .map((row) => row.children[arguments[0] + 1].textContent);""",
        column,
    )


def test_a_csv_file_shows_as_a_grid_sorted_by_a_header(launch, tmp_path):
    data = tmp_path / "people.csv"
    data.write_text("name,age\nbob,30\nann,4\ncy,100\n")
    app = launch(data)
    app.wait_for("the grid", lambda: grid_column(app, 0) == ["bob", "ann", "cy"])
    # Keys and text commands at the grid leave the hidden text alone.
    app.type("Q")
    app.ctrl("h")
    app.type("x")
    assert app.tabs() == [("people.csv", True, False)]
    assert app.run("return document.querySelector('main.editor').shadowRoot.querySelector('.find-panel') === null;")
    headers = app.driver.find_elements(By.CSS_SELECTOR, ".csv-header .csv-head")
    assert [h.get_attribute("textContent") for h in headers] == ["name", "age"]
    headers[1].click()
    app.wait_for("ascending by age", lambda: grid_column(app, 1) == ["4", "30", "100"])
    app.driver.find_elements(By.CSS_SELECTOR, ".csv-header .csv-head")[1].click()
    app.wait_for("descending by age", lambda: grid_column(app, 1) == ["100", "30", "4"])

    app.driver.find_element(By.CSS_SELECTOR, ".csv-filter").send_keys("ann")
    app.wait_for("filtered", lambda: grid_column(app, 0) == ["ann"])
    app.button("Show Text").click()
    app.wait_for_editor("name,age\nbob,30\nann,4\ncy,100\n")
    app.type("Q")
    app.wait_for_editor("Qname,age\nbob,30\nann,4\ncy,100\n")


def test_a_table_too_long_for_text_opens_straight_into_the_grid(launch, tmp_path):
    data = tmp_path / "long.csv"
    row = "," + "x" * 200 + "\n"
    with data.open("w") as out:
        out.write("n,filler\n")
        for n in range(330_000):  # about 67 MB, past the grid-only size
            out.write(f"{n}{row}")
    app = launch(data)
    app.wait_for("the grid's first page", lambda: grid_column(app, 0)[:3] == ["0", "1", "2"], seconds=60)
    assert app.tabs() == [("long.csv", True, False)]
    app.button("Show Text").click()
    app.wait_for("why there is no text view", lambda: "too long to edit as text" in (app.message() or ""))
    assert app.driver.find_element(By.CSS_SELECTOR, ".csv-grid").is_displayed()
    app.ctrl("s")
    app.wait_for("the save is refused", lambda: "too long to edit as text" in (app.message() or ""))
    assert data.stat().st_size > 64 * 1024 * 1024


PIXELS = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4z8AARAxg8j8AG/ID/fPnS7EAAAAASUVORK5CYII="


CARD_IMAGES = """return [...document.querySelector('main.editor').shadowRoot
    .querySelectorAll('.image-card-image')].map((image) => image.getAttribute('src'));"""


def test_the_image_cards_a_locked_file_carries_show_in_the_editor_and_stay_locked(launch, tmp_path):
    app = launch()
    app.wait_for("the page", lambda: app.editor_text() == "")
    card = {"id": "card-1", "position": 6, "src": PIXELS, "width": 40}
    payload = {"text": "first\nsecond\n", "password": "pw", "recovery": None,
               "image_cards": [card], "personal_key": None}
    locked = app.bridge({"action": "vantorEngine", "command": "lock", "payload": payload})
    assert "value" in locked, locked
    note = tmp_path / "carded.txt"
    note.write_text(locked["value"]["text"])
    app.end()

    # Started again in the same home (its key material), with the locked file.
    again = launch(note, home=app.folder)
    again.wait_for("the unlock prompt", lambda: dialog_inputs(again, "unlock-dialog"))
    dialog_inputs(again, "unlock-dialog")[0].send_keys("pw")
    again.button("Unlock", within=".unlock-dialog").click()
    # The card sits in the text (its buttons are part of the line as shown).
    again.wait_for("the card in the text", lambda: again.run(CARD_IMAGES) == [PIXELS])
    assert (again.editor_text() or "").startswith("first")

    # Edited before the card and saved, the file is locked again with the card moved along.
    again.run("document.querySelector('main.editor').shadowRoot.querySelector('.cm-content').focus();")
    again.ctrl(Keys.HOME)
    again.type("0")
    again.wait_for("the edit", lambda: again.tabs()[0][2])
    again.ctrl("s")
    again.wait_for("saved locked", lambda: note.read_text() != locked["value"]["text"])
    assert note.read_text().startswith(BEGIN)
    unlocked = again.bridge({"action": "vantorEngine", "command": "unlock",
                             "payload": {"text": note.read_text(), "password": "pw", "private_key": None}})
    assert unlocked["value"]["text"] == "0first\nsecond\n"
    assert [(c["id"], c["position"], c["src"]) for c in unlocked["value"]["image_cards"]] == [
        ("card-1", 7, PIXELS)]
