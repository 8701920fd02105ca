"""Documents as a user handles them: open from the command line and through the Open panel,
type and save, close with unsaved changes."""

from selenium.webdriver.common.by import By


def test_a_file_on_the_command_line_shows_its_text(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("first line\nsecond line, caf\u00e9\n")
    app = launch(note)
    app.wait_for_editor("first line\nsecond line, caf\u00e9\n")
    assert app.tabs() == [("note.txt", True, False)]
    assert app.driver.title == "note.txt \u2014 Glyphwick++"


def test_typed_text_is_saved_with_ctrl_s_and_the_tab_is_clean_again(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_bytes(b"world\n")
    app = launch(note)
    app.wait_for_editor("world\n")
    app.type("hello ")
    app.wait_for("the tab is marked unsaved", lambda: app.tabs() == [("note.txt", True, True)])
    assert note.read_bytes() == b"world\n"
    app.ctrl("s")
    app.wait_for("the bytes on disk change", lambda: note.read_bytes() == b"hello world\n")
    app.wait_for("the tab is clean", lambda: app.tabs() == [("note.txt", True, False)])


def test_a_second_file_opens_through_the_open_panel(launch, tmp_path):
    first = tmp_path / "first.txt"
    first.write_text("one\n")
    second = tmp_path / "second.txt"
    second.write_text("two\n")
    app = launch(first)
    app.wait_for_editor("one\n")
    app.button("Open\u2026").click()
    app.answer_open_panel(second)
    app.wait_for_editor("two\n")
    assert app.tabs() == [("first.txt", False, False), ("second.txt", True, False)]


def test_an_unsaved_tab_asks_before_closing(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("kept\n")
    app = launch(note)
    app.wait_for_editor("kept\n")
    app.type("draft ")
    app.wait_for("the tab is marked unsaved", lambda: app.tabs()[0][2])
    app.driver.find_element(By.CSS_SELECTOR, ".tab.active .tab-close").click()
    app.wait_for(
        "the question", lambda: app.message() == "note.txt has unsaved changes. Save them before closing?"
    )
    assert [label for label, _, _ in app.tabs()] == ["note.txt"]

    app.button("Cancel", within=".message-bar").click()
    app.wait_for("the question goes away", lambda: app.message() is None)
    assert app.editor_text() == "draft kept\n"

    app.ctrl("w")
    app.wait_for("the question again", lambda: app.message() is not None)
    app.button("Don\u2019t Save", within=".message-bar").click()
    app.wait_for("an empty untitled tab", lambda: app.tabs() and app.tabs()[0][0] != "note.txt")
    assert note.read_text() == "kept\n"
    assert app.editor_text() == ""
