"""Format Document on Python documents: black's result arrives as one undoable edit with the
cursor kept; black's complaint is shown with a jump to its line."""

from selenium.webdriver.common.keys import Keys

STATUS_PLACE = "return document.querySelector('.status-place').textContent;"


def test_format_document_formats_python_and_reports_black(launch, tmp_path):
    good = tmp_path / "good.py"
    good.write_text("x=[1,2]\ndef f( a ):\n  return a\n")
    bad = tmp_path / "bad.py"
    bad.write_text("y = 1\ndef f(:\n")
    app = launch(good, bad)
    app.wait_for("both tabs", lambda: [t[0] for t in app.tabs()] == ["good.py", "bad.py"])
    app.wait_for("bad.py in front", lambda: app.tabs()[1][1])

    app.run("window.editorCommand('formatDocument');")
    app.wait_for("black's complaint", lambda: "Cannot parse: 2:" in (app.message() or ""))
    assert app.editor_text() == "y = 1\ndef f(:\n"
    app.ctrl(Keys.END)
    app.button("Go to Line 2").click()
    app.wait_for("the cursor on black's line", lambda: app.run(STATUS_PLACE).startswith("Ln 2, Col 1"))

    app.ctrl(Keys.PAGE_UP)
    app.wait_for("good.py in front", lambda: app.tabs()[0][1])
    app.ctrl(Keys.HOME)
    for key in (Keys.DOWN, Keys.DOWN, Keys.RIGHT, Keys.RIGHT):
        app.press(key)
    app.wait_for("the cursor before return", lambda: app.run(STATUS_PLACE).startswith("Ln 3, Col 3"))
    app.run("window.editorCommand('formatDocument');")
    app.wait_for_editor("x = [1, 2]\n\n\ndef f(a):\n    return a\n")
    assert app.run(STATUS_PLACE).startswith("Ln 5, Col 5")
    assert app.tabs()[0][2], "the formatted document is modified"
    app.ctrl("z")
    app.wait_for_editor("x=[1,2]\ndef f( a ):\n  return a\n")
