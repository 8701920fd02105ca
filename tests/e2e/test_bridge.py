"""The bridge as the page's scripts reach it: bad requests get their exact sentences, and only
the top frame of the editor page is heard."""

import pytest

BAD_REQUESTS = [
    ("not an object", "just text", "Invalid request"),
    ("a list", ["open"], "Invalid request"),
    ("no action", {"path": "/tmp/x"}, "Invalid request"),
    ("action not a string", {"action": 7}, "Invalid request"),
    ("unknown action", {"action": "noSuchAction"}, "Unknown action"),
]


@pytest.fixture
def app(launch):
    session = launch()
    session.wait_for("the page is ready", lambda: session.editor_text() == "")
    return session


def test_bad_requests_from_the_main_world_get_the_exact_sentence(app):
    for name, request, sentence in BAD_REQUESTS:
        assert app.bridge(request) == {"error": sentence}, name


@pytest.mark.parametrize("source", ["", "<p>inline</p>"], ids=["blank", "srcdoc"])
def test_a_sub_frame_cannot_reach_the_bridge(app, source):
    frame = app.run(
        """const frame = document.createElement('iframe');
           if (arguments[0]) frame.srcdoc = arguments[0];
           document.body.appendChild(frame);
           return frame;""",
        source,
    )
    if source:
        app.wait_for("the frame's page", lambda: app.run("return arguments[0].contentDocument?.body?.textContent", frame))
    # Scripts of the sub-frame itself, in its own main world (the page's policy keeps a frame's
    # own scripts from running, so the driver runs them there).
    app.driver.switch_to.frame(frame)
    assert app.run("return window.top !== window && typeof window.webkit")  == "object"
    assert app.bridge({"action": "pendingFiles"}) == {"error": "Invalid request"}
    app.driver.switch_to.default_content()
    # The same request from the top frame is served.
    assert app.bridge({"action": "pendingFiles"}) == {"value": []}
