"""Git changes as a user sees them: the Changes panel lists a changed file and opens its diff."""

import subprocess

from selenium.webdriver.common.by import By

GIT = ["git", "-c", "user.name=t", "-c", "user.email=t@example.org", "-c", "init.defaultBranch=main"]

TEXTS = "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);"

DIFF_TEXTS = """
const host = document.querySelector('.diff-host');
if (!host || document.querySelector('.diff-pane').hidden) return null;
return [...host.shadowRoot.querySelectorAll('.cm-content')].map((c) => c.innerText.trimEnd());
"""


def test_a_changed_file_shows_its_diff(launch, tmp_path):
    repo = tmp_path / "repo"
    repo.mkdir()
    note = repo / "note.txt"
    note.write_text("first\nsecond\n")
    for args in (["init", "-q"], ["add", "note.txt"], ["commit", "-q", "-m", "first"]):
        subprocess.run(GIT + args, cwd=repo, check=True)
    note.write_text("first\nchanged\n")
    app = launch(note)
    app.wait_for_editor("first\nchanged\n")

    app.driver.find_element(By.CSS_SELECTOR, ".changes-toggle").click()
    app.wait_for("the repository's section", lambda: app.run(TEXTS, ".changes-repo-head span") == ["repo", "main"])
    assert app.run(TEXTS, ".change-row span") == ["M", "note.txt"]
    rows = app.driver.find_elements(By.CSS_SELECTOR, ".change-row")
    rows[0].click()
    app.wait_for("the side-by-side diff", lambda: app.run(DIFF_TEXTS) == ["first\nsecond", "first\nchanged"])
    app.button("Close", within=".diff-pane").click()
    app.wait_for("the editor again", lambda: app.run(DIFF_TEXTS) is None)
    assert app.editor_text() == "first\nchanged\n"
