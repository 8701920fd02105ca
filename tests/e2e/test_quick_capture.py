"""Quick capture from the page: the Tools menu opens the native panel, and a note kept with
Ctrl+Return comes back as a Markdown tab of the window."""

import subprocess
import time

from conftest import poll, xdotool, xdotool_search
from selenium.webdriver.common.by import By

PANEL_TITLE = "^Quick Capture$"


def test_the_tools_menu_opens_the_panel_and_a_kept_note_is_a_markdown_tab(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    app.strip_menu(".tools-menu").select_by_visible_text("Quick Capture\u2026")
    panel = app.wait_for("the panel", lambda: xdotool_search(PANEL_TITLE))[0]
    # The panel's text area has the focus once the panel has it; typing waits for that.
    focused = lambda: subprocess.run(["xdotool", "windowfocus", "--sync", panel], capture_output=True, timeout=30).returncode == 0
    assert poll(focused, 10)
    time.sleep(0.3)
    xdotool("type", "--delay", "5", "# call back")
    xdotool("key", "ctrl+Return")
    app.wait_for("the panel closes", lambda: not xdotool_search(PANEL_TITLE))
    app.wait_for("the note's tab", lambda: any(label == "Quick Capture.md" and active for label, active, _ in app.tabs()))
    app.wait_for_editor("# call back")
    assert app.driver.find_element(By.CSS_SELECTOR, ".status-language").text == "Markdown"
