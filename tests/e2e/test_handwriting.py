"""The handwriting pad: block letters drawn with the pointer are read after a pause, can be
corrected, and Insert puts them into the document at the cursor."""

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

DIALOG = ".handwriting-dialog"
RESULT = "return document.querySelector('.handwriting-result').value"
PAD_WIDTH = 1600  # canvas pixels

# "HI" in canvas pixels: each stroke a list of points, the letters 120 high.
LETTERS = [
    [(300, 40), (300, 170)],
    [(390, 40), (390, 170)],
    [(300, 105), (390, 105)],
    [(445, 40), (445, 170)],
    [(420, 40), (470, 40)],
    [(420, 170), (470, 170)],
]


def draw(app, strokes):
    canvas = app.driver.find_element(By.CSS_SELECTOR, ".handwriting-canvas")
    box = app.run("const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width];", canvas)
    scale = box[2] / PAD_WIDTH
    builder = ActionBuilder(app.driver, mouse=PointerInput("mouse", "hand"))
    for stroke in strokes:
        points = [(round(box[0] + x * scale), round(box[1] + y * scale)) for x, y in stroke]
        builder.pointer_action.move_to_location(*points[0])
        builder.pointer_action.pointer_down()
        # Several moves per stroke, as a hand gives them.
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            for step in range(1, 6):
                builder.pointer_action.move_to_location(round(x0 + (x1 - x0) * step / 5), round(y0 + (y1 - y0) * step / 5))
        builder.pointer_action.pointer_up()
    builder.perform()


def test_draw_read_correct_and_insert(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("Say ")
    app = launch(note)
    app.wait_for_editor("Say ")
    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    app.ctrl(Keys.END)

    app.button("Handwriting").click()
    app.wait_for("the pad", lambda: app.driver.find_element(By.CSS_SELECTOR, DIALOG).is_displayed())
    app.wait_for_text("Write in separate print letters (English)")
    insert = app.button("Insert", within=DIALOG)
    assert not insert.is_enabled()

    draw(app, LETTERS)
    app.wait_for("the drawing read as text", lambda: app.run(RESULT) == "HI")

    # Clear empties the pad and the text; a fresh drawing is read again.
    app.button("Clear", within=DIALOG).click()
    assert app.run(RESULT) == ""
    assert not insert.is_enabled()
    draw(app, LETTERS)
    app.wait_for("the new drawing read as text", lambda: app.run(RESULT) == "HI")

    result = app.driver.find_element(By.CSS_SELECTOR, ".handwriting-result")
    result.send_keys(" THERE")
    app.button("Insert", within=DIALOG).click()
    app.wait_for_editor("Say HI THERE")
    assert not app.driver.find_element(By.CSS_SELECTOR, DIALOG).is_displayed()
    app.type("!")  # the cursor is after the inserted text, in the editor
    app.wait_for_editor("Say HI THERE!")
