"""Pasted images: another X client offers a PNG, Ctrl+V places it as a card at the cursor; the
card copies its image back to the clipboard, saves it, resizes, goes with Remove, and the file
keeps its cards for the next opening; a locked document keeps them inside its lock."""

import base64
import json
import struct
import subprocess
import zlib

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CARDS = """
const root = document.querySelector('main.editor').shadowRoot;
return [...root.querySelectorAll('.image-card')].map((card) => {
  const image = card.querySelector('img');
  return { src: image.src, width: Math.round(image.getBoundingClientRect().width) };
});
"""

CARD_BUTTON = """
const root = document.querySelector('main.editor').shadowRoot;
return [...root.querySelectorAll('.image-card-button')].find((b) => b.textContent === arguments[0]);
"""

HANDLE = "return document.querySelector('main.editor').shadowRoot.querySelector('.image-card-resize')"


def png(width, height):
    """An opaque RGB PNG: a colour ramp, so it is not empty."""
    rows = b"".join(
        b"\0" + bytes(v for x in range(width) for v in (x * 7 % 256, y * 5 % 256, 90)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def records(app):
    """The widths in the image-card records of this launch's store."""
    folder = app.folder / ".local/share/Inkhollow++/Image Cards"
    found = sorted(folder.glob("*.json")) if folder.exists() else []
    return [[card["width"] for card in json.loads(path.read_text())["cards"]] for path in found]


def clipboard_targets():
    out = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                         capture_output=True, text=True, timeout=20)
    return out.stdout.split()


@pytest.fixture
def offer_png(tmp_path):
    """offer_png(bytes): another X client owns the clipboard and offers the bytes as image/png."""
    owners = []

    def offer(data):
        image = tmp_path / f"offered{len(owners)}.png"
        image.write_bytes(data)
        owners.append(subprocess.Popen(
            ["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", str(image)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return image

    yield offer
    for owner in owners:
        owner.kill()
        owner.wait()


def test_pasted_image_becomes_a_card_that_copies_saves_and_stays(launch, tmp_path, offer_png):
    note = tmp_path / "note.txt"
    note.write_text("before after")
    app = launch(note)
    app.wait_for_editor("before after")
    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    app.ctrl(Keys.HOME)
    for _ in range(6):
        app.press(Keys.ARROW_RIGHT)

    offered = png(64, 40)
    offer_png(offered)
    app.wait_for("the other client's offer", lambda: "image/png" in clipboard_targets())
    app.ctrl("v")
    cards = app.wait_for("the card", lambda: app.run(CARDS))
    assert len(cards) == 1
    assert cards[0]["src"].startswith("data:image/")
    assert cards[0]["width"] == 64, "a card starts at its image's width"
    assert not app.tabs()[0][2], "the card is not text: the document is unchanged"
    assert app.editor_text() == "before after"

    # Copy Image: the clipboard is ours again, with PNG and TIFF.
    app.run(CARD_BUTTON, "Copy Image").click()
    app.wait_for("the copied image", lambda: {"image/png", "image/tiff"} <= set(clipboard_targets()))
    copied = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"],
                            capture_output=True, timeout=20).stdout
    source = base64.b64decode(cards[0]["src"].split(",", 1)[1])
    assert copied == source, "a PNG card copies its own bytes"

    saved = tmp_path / "picture.png"
    app.run(CARD_BUTTON, "Save Image As\u2026").click()
    app.answer_open_panel(saved, title="^Save Image$")
    app.wait_for("the saved image", lambda: saved.exists() and saved.read_bytes() == source)

    ActionChains(app.driver).drag_and_drop_by_offset(app.run(HANDLE), 40, 0).perform()
    app.wait_for("the wider card", lambda: app.run(CARDS)[0]["width"] > 64)
    width = app.run(CARDS)[0]["width"]

    # The file's text is unchanged, so the cards are stored with its revision at once; the
    # next opening of the file shows them again.
    app.wait_for("the stored card", lambda: records(app) == [[width]])
    app.ctrl("w")
    app.wait_for("the closed tab", lambda: all("note.txt" not in tab for tab in app.tabs()))
    app.ctrl("o")
    app.answer_open_panel(note)
    reopened = app.wait_for("the card after reopening", lambda: app.run(CARDS))
    assert reopened[0]["width"] == width
    app.run(CARD_BUTTON, "Remove").click()
    app.wait_for("no card", lambda: app.run(CARDS) == [])
    app.wait_for("no record", lambda: records(app) == [])

    # The context menu's Paste (the same command) places a clipboard image too.
    offer_png(png(30, 20))
    app.wait_for("the new offer", lambda: "image/png" in clipboard_targets() and "image/tiff" not in clipboard_targets())
    app.run("window.editorCommand('paste')")
    assert app.wait_for("the pasted card", lambda: app.run(CARDS))[0]["width"] == 30


def test_a_locked_document_keeps_its_cards_inside_the_lock(launch, tmp_path, offer_png):
    note = tmp_path / "note.txt"
    note.write_text("secret\n")
    app = launch(note)
    app.wait_for_editor("secret\n")
    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    offer_png(png(32, 16))
    app.wait_for("the other client's offer", lambda: "image/png" in clipboard_targets())
    app.ctrl("v")
    app.wait_for("the card", lambda: app.run(CARDS))
    app.wait_for("the stored card", lambda: records(app) == [[32]])

    app.strip_menu(".tools-menu").select_by_visible_text("Lock Document\u2026")
    fields = app.wait_for("the lock dialog", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".lock-dialog input.dialog-input"))
    fields[0].send_keys("pass phrase")
    fields[1].send_keys("pass phrase")
    app.button("Lock and Save", within=".lock-dialog").click()
    app.wait_for("the locked file", lambda: note.read_text().startswith("-----BEGIN"))
    app.wait_for("no plain record of a locked file", lambda: records(app) == [])

    # Opened again, the document asks for its password and brings its card back from the lock.
    app.ctrl("w")
    app.wait_for("the closed tab", lambda: all("note.txt" not in tab for tab in app.tabs()))
    app.ctrl("o")
    app.answer_open_panel(note)
    field = app.wait_for("the unlock prompt", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".unlock-dialog input.dialog-input"))
    field[0].send_keys("pass phrase")
    app.button("Unlock", within=".unlock-dialog").click()
    app.wait_for_editor("secret\n")
    assert [card["width"] for card in app.wait_for("the unlocked card", lambda: app.run(CARDS))] == [32]
    assert records(app) == [], "an unlocked document's cards stay out of the store"



def test_cards_go_with_the_window_session(launch, tmp_path, offer_png):
    note = tmp_path / "note.txt"
    note.write_text("draft\n")
    app = launch(note)
    app.wait_for_editor("draft\n")
    app.type("more ")
    offer_png(png(24, 24))
    app.wait_for("the other client's offer", lambda: "image/png" in clipboard_targets())
    app.ctrl("v")
    app.wait_for("the card", lambda: app.run(CARDS))
    assert records(app) == [], "an edited document stores its cards when it is saved"

    # The tab moves with its unsaved text and its card, through the window session.
    first = app.driver.current_window_handle
    for tab in app.driver.find_elements(By.CSS_SELECTOR, ".tab-bar .tab"):
        ActionChains(app.driver).context_click(tab).perform()
    for item in app.wait_for("the tab's menu", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".popup-menu .popup-item")):
        if item.find_element(By.CLASS_NAME, "popup-label").get_attribute("textContent") == "Move to New Window":
            item.click()
            break
    second = app.wait_for("the new window", lambda: [h for h in app.driver.window_handles if h != first])[0]
    app.driver.switch_to.window(second)
    app.wait_for_editor("more draft\n")
    assert [card["width"] for card in app.wait_for("the card in the new window", lambda: app.run(CARDS))] == [24]
