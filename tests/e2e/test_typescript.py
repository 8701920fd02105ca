"""TypeScript help that knows the whole project: a type error that needs another file, a
completion from that file, and go to definition opening it."""

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

MATH = "export function add(a: number, b: number): number {\n  return a + b;\n}\nexport const tau = 6.283;\n"
MAIN = 'import * as math from "./lib/math";\nconst total: number = math.add("1", math.tau);\n'

IN_EDITOR = "const root = document.querySelector('main.editor').shadowRoot;\n"
ERROR_RANGES = IN_EDITOR + "return [...root.querySelectorAll('.cm-lintRange-error')].map((node) => node.textContent);"
FIRST_ERROR = IN_EDITOR + "return root.querySelector('.cm-lintRange-error');"
TOOLTIP = IN_EDITOR + "return [...root.querySelectorAll(arguments[0])].map((node) => node.textContent).join('\\n');"
NAMED = IN_EDITOR + "return [...root.querySelectorAll('.cm-line span')].find((node) => node.textContent === arguments[0]);"
STATUS_PLACE = "return document.querySelector('.status-place').textContent;"


def test_help_reaches_across_the_project(launch, tmp_path):
    project = tmp_path / "proj"
    (project / "lib").mkdir(parents=True)
    (project / "lib" / "math.ts").write_text(MATH)
    (project / "main.ts").write_text(MAIN)
    app = launch(project, project / "main.ts")
    app.wait_for_editor(MAIN.rstrip("\n") + "\n")

    # The argument's type comes from the other file.
    app.wait_for("the type error", lambda: app.run(ERROR_RANGES) == ['"1"'], seconds=60)
    ActionChains(app.driver).move_to_element(app.run(FIRST_ERROR)).perform()
    app.wait_for(
        "the diagnostic's sentence",
        lambda: "not assignable to parameter of type 'number'" in app.run(TOOLTIP, ".cm-tooltip-lint"),
    )
    assert app.driver.find_element(By.CSS_SELECTOR, ".status-partial-project").is_displayed() is False
    ActionChains(app.driver).move_to_element(app.run(NAMED, "add")).perform()
    app.wait_for(
        "the hover's signature",
        lambda: "add(a: number, b: number): number" in app.run(TOOLTIP, ".cm-ts-hover"),
    )

    app.driver.find_element(By.CSS_SELECTOR, "main.editor").click()
    app.ctrl(Keys.END)
    app.type("math.a")
    app.wait_for("the other file's names", lambda: "add" in app.run(TOOLTIP, ".cm-tooltip-autocomplete li"))
    app.press(Keys.ESCAPE)

    # Onto "add" of line 2, then F12.
    app.ctrl(Keys.HOME)
    app.press(Keys.DOWN)
    app.press(Keys.END)
    app.press(Keys.HOME)
    for _ in range(len("const total: number = math.a")):
        app.press(Keys.RIGHT)
    app.wait_for("the cursor on add", lambda: app.run(STATUS_PLACE).startswith("Ln 2, Col 29"))
    app.press(Keys.F12)
    app.wait_for("math.ts in front", lambda: ("math.ts", True) in [tab[:2] for tab in app.tabs()])
    app.wait_for("the definition selected", lambda: app.run(STATUS_PLACE).startswith("Ln 1, Col 20 (3 selected)"))
