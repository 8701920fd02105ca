"""Preferences, the usage meter, the Markdown preview with its images and links, the start-up
welcome and Copy Path, as a user reaches them in the page."""

import json
import os
import re
import stat

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PNG = bytes.fromhex("89504e470d0a1a0a") + b"picture"
# Characters a shell would act on; the browser must receive them as they are.
URL = "https://example.test/a;b&c='d'$(touch%20x)?q=1&r=2"

PREVIEW_SCRIPT = """
const root = document.querySelector('.markdown-preview')?.shadowRoot;
if (!root || document.querySelector('.markdown-preview').hidden) return null;
return { html: root.querySelector('.markdown-body').innerHTML,
         images: [...root.querySelectorAll('img')].map((img) => img.src.slice(0, 40)) };
"""


def install_browser(monkeypatch, folder, record):
    """A test https handler, found through XDG_DATA_DIRS (the launch's own folders stay fresh):
    it writes its argument to `record`."""
    applications = folder / "applications"
    applications.mkdir(parents=True)
    script = folder / "browser.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s" "$1" > "{record}"\n')
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    (applications / "gwpp-test-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Test Browser\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
    )
    (applications / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/https=gwpp-test-browser.desktop\n"
        "x-scheme-handler/http=gwpp-test-browser.desktop\n"
    )
    monkeypatch.setenv("XDG_DATA_DIRS", f"{folder}:/usr/local/share:/usr/share")


def defaults(app):
    path = app.folder / ".config/Inkhollow++/defaults.json"
    return json.loads(path.read_text()) if path.exists() else {}


def test_preferences_are_set_in_the_panel_and_kept(launch, tmp_path):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    app.ctrl(",")
    app.wait_for("the panel", lambda: app.driver.find_element(By.CSS_SELECTOR, ".prefs-dialog").is_displayed())
    icons = app.driver.find_elements(By.CSS_SELECTOR, ".prefs-icon img")
    assert len(icons) == 10
    app.wait_for("the icon pictures load", lambda: all(app.run("return arguments[0].naturalWidth", i) > 0 for i in icons))

    app.driver.find_element(By.CSS_SELECTOR, '.prefs-icon[data-icon="vessa-book"]').click()
    app.wait_for(
        "the icon is chosen",
        lambda: app.run("return document.querySelector('.prefs-icon[data-icon=\"vessa-book\"]').getAttribute('aria-pressed')")
        == "true",
    )
    app.button("Off", within=".prefs-dialog").click()
    app.wait_for("motion off in the page", lambda: app.run("return document.documentElement.dataset.motion") == "off")
    app.run(
        "const s = document.querySelector('.prefs-opacity'); s.value = '82';"
        "s.dispatchEvent(new Event('change'));"
    )
    app.wait_for("the opacity shows", lambda: app.driver.find_element(By.CSS_SELECTOR, ".prefs-opacity-value").text == "82 %")
    app.wait_for(
        "all three stored",
        lambda: defaults(app).get("appIconPreference") == "vessa-book"
        and defaults(app).get("characterMotionPreference") == "off"
        and defaults(app).get("terminalOpacityPercent") == 82,
    )
    assert app.bridge({"action": "terminalOpacity", "percent": 69}) == {"error": "Invalid terminal background opacity."}
    app.press("\ue00c")  # Escape
    app.wait_for("the panel closes", lambda: not app.driver.find_element(By.CSS_SELECTOR, ".prefs-overlay").is_displayed())


def test_the_status_line_shows_memory_then_cpu_and_memory(launch):
    app = launch()
    meter = lambda: app.driver.find_element(By.CSS_SELECTOR, ".usage-meter .usage-text").text  # noqa: E731
    app.wait_for("memory", lambda: re.fullmatch(r"\d+ MB", meter()) or re.search(r"CPU", meter()))
    app.wait_for("CPU and memory", lambda: re.fullmatch(r"CPU \d+ % \u00b7 \d+ MB", meter()), seconds=10)


def test_markdown_preview_shows_images_escapes_html_and_opens_links(launch, tmp_path, monkeypatch):
    docs = tmp_path / "docs"
    docs.mkdir()
    (docs / "pic.png").write_bytes(PNG)
    (tmp_path / "secret.png").write_bytes(PNG)
    note = docs / "notes.md"
    note.write_text(f"# Notes\n\n![pic](pic.png) ![out](../secret.png)\n\n<b>raw</b>\n\n[site]({URL})\n")
    record = tmp_path / "opened-url"
    install_browser(monkeypatch, tmp_path / "xdg-data", record)
    app = launch(note)
    preview = app.wait_for(
        "the preview with its image",
        lambda: (p := app.run(PREVIEW_SCRIPT)) and p["images"] and p["images"][0].startswith("data:image/png") and p,
    )
    assert "&lt;b&gt;raw&lt;/b&gt;" in preview["html"]
    assert not preview["images"][1], "the image outside the folder is not shown"
    app.run("document.querySelector('.markdown-preview').shadowRoot.querySelector('a').click()")
    app.wait_for("the browser gets the link", lambda: record.exists() and record.read_text() == URL)
    assert not os.path.exists(tmp_path / "x")
    # The preview follows typing.
    app.driver.execute_script("document.querySelector('main.editor').shadowRoot.querySelector('.cm-content').focus();")
    app.ctrl(Keys.END)
    app.type("\nA line typed *now*\n")
    app.wait_for("the typed line in the preview", lambda: "A line typed <em>now</em>" in app.run(PREVIEW_SCRIPT)["html"])


def test_welcome_course_and_copy_path(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("text\n")
    app = launch(note)
    app.wait_for_editor("text\n")
    app.wait_for("the welcome", lambda: app.driver.find_element(By.CSS_SELECTOR, ".welcome-overlay").is_displayed())
    app.driver.find_element(By.CSS_SELECTOR, ".welcome-course").click()
    app.wait_for("the course, read-only", lambda: "LESSON 1" in app.driver.find_element(By.CSS_SELECTOR, ".course-text").text)
    app.button("Close", within=".course-dialog").click()
    assert not app.driver.find_element(By.CSS_SELECTOR, ".welcome-overlay").is_displayed()
    assert app.bridge({"action": "startupWelcome"}) == {"value": False}, "the welcome is shown once"

    app.button("Copy Path").click()
    app.wait_for("the notice", lambda: app.message() == f"Copied {note}")
