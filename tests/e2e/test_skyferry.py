"""The Skyferry panel: the CLI's state, Install Official CLI without a shipped reference, the
launch switch, and the agent started for a port where a local server listens."""

import socket
import stat

from selenium.webdriver.common.by import By

DIALOG = ".skyferry-dialog"
STATE = "return [...document.querySelectorAll('.skyferry-line')].map((p) => p.textContent)"
ERROR = "return document.querySelector('.skyferry-error').textContent"
LOG = "return document.querySelector('.skyferry-log').textContent"
EXIT = "return document.querySelector('.skyferry-exit').textContent"
STDERR = "return [...document.querySelectorAll('.skyferry-stderr')].map((s) => s.textContent).join('')"


def open_panel(app):
    app.strip_menu(".tools-menu").select_by_visible_text("Skyferry CLI\u2026")
    app.wait_for("the panel", lambda: app.driver.find_element(By.CSS_SELECTOR, DIALOG).is_displayed())


def test_state_install_and_launch_switch(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    open_panel(app)
    app.wait_for(
        "the state",
        lambda: app.run(STATE)
        == [
            "Skyferry CLI is not installed.",
            "No skyferry command is available in a terminal.",
            "The official CLI needs to be installed.",
        ],
    )
    switch = app.driver.find_element(By.CSS_SELECTOR, ".skyferry-on-launch")
    assert not switch.is_selected(), "the launch starts with the switch off"

    app.button("Install Official CLI", within=DIALOG).click()
    app.wait_for(
        "the refusal",
        lambda: app.run(ERROR)
        == "The Skyferry installer reference is missing. Reinstall Glyphwick++ and try again.",
    )
    assert app.button("Install Official CLI", within=DIALOG).is_enabled()

    switch.click()
    app.wait_for("the stored switch", lambda: app.bridge({"action": "skyferryInstallOnLaunch"}) == {"value": True})


def test_agent_runs_for_a_listening_port_and_shows_its_output(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    program = app.folder / ".local/bin/skyferry"
    program.parent.mkdir(parents=True, exist_ok=True)
    program.write_text('#!/bin/sh\necho "agent for port $1"\necho "<b>warning</b>" >&2\nexit 3\n')
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    open_panel(app)
    app.wait_for(
        "the found CLI",
        lambda: app.run(STATE)
        == ["Skyferry CLI is installed.", "The skyferry command is available in a terminal."],
    )
    port_field = app.driver.find_element(By.CSS_SELECTOR, ".skyferry-port")

    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
        server.bind(("127.0.0.1", 0))
        port = server.getsockname()[1]
        port_field.send_keys("70000")
        app.button("Start Agent", within=DIALOG).click()
        app.wait_for("the port rule", lambda: app.run(ERROR) == "Choose a local port from 1 to 65535.")

        port_field.clear()
        port_field.send_keys(str(port))
        app.button("Start Agent", within=DIALOG).click()
        app.wait_for(
            "nothing listening",
            lambda: app.run(ERROR)
            == f"No local server is listening on port {port}. Start the server for your file or app, "
            "or enter its current port.",
        )

        server.listen(1)
        app.button("Start Agent", within=DIALOG).click()
        app.wait_for("the exit", lambda: app.run(EXIT) == "[exited with status 3]")
    assert f"agent for port {port}" in app.run(LOG)
    assert app.run(STDERR) == "<b>warning</b>\n", "error output is shown as text"
    assert app.button("Start Agent", within=DIALOG).is_enabled()
