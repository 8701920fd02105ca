"""Checksums from the Checksum panel: of the document, of its selection and of a chosen file,
with an expected value judged green or red."""

import hashlib

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HEX = "return document.querySelector('.checksum-hex').textContent"
MATCH = "return document.querySelector('.checksum-expected').dataset.match"


def test_document_selection_and_file_checksums(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("hello\nworld")
    data = tmp_path / "data.bin"
    data.write_bytes(bytes(range(256)) * 64)
    app = launch(note)
    app.wait_for_editor("hello\nworld")

    app.button("Checksum").click()
    dialog = ".checksums-dialog"
    app.wait_for("the panel", lambda: app.driver.find_element(By.CSS_SELECTOR, dialog).is_displayed())
    app.button("This Document", within=dialog).click()
    whole = hashlib.sha256(b"hello\nworld").hexdigest()
    app.wait_for("the document's digest", lambda: app.run(HEX) == whole)

    expected = app.driver.find_element(By.CSS_SELECTOR, ".checksum-expected")
    expected.send_keys(whole.upper())
    assert app.run(MATCH) == "match"
    expected.send_keys("0")
    assert app.run(MATCH) == "mismatch"
    expected.clear()
    expected.send_keys(" ")

    # MD5 of a selection.
    app.button("Done", within=dialog).click()
    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    app.ctrl(Keys.HOME)
    app.press(Keys.END, Keys.SHIFT)
    app.button("Checksum").click()
    app.driver.find_element(By.CSS_SELECTOR, ".checksum-algorithm option[value='md5']").click()
    app.button("This Document", within=dialog).click()
    app.wait_for("the selection's digest", lambda: app.run(HEX) == hashlib.md5(b"hello").hexdigest())
    app.wait_for_text("MD5 of the selection")

    app.driver.find_element(By.CSS_SELECTOR, ".checksum-algorithm option[value='sha512']").click()
    app.button("Choose File\u2026", within=dialog).click()
    app.answer_open_panel(data, title="^Calculate File Checksum$")
    app.wait_for("the file's digest", lambda: app.run(HEX) == hashlib.sha512(data.read_bytes()).hexdigest())
    app.wait_for_text("SHA-512 of \u201cdata.bin\u201d")
