"""The editor page as a code editor: languages, editing aids, per-tab places, per-document
messages, the page's own menus, long tab names and large files."""

import subprocess

import pytest
from conftest import APP
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

STATUS_PLACE = "return document.querySelector('.status-place').textContent;"
# The line numbers the editor shows inside its visible area.
VISIBLE_LINES = """
const root = document.querySelector('main.editor').shadowRoot;
const scroller = root.querySelector('.cm-scroller').getBoundingClientRect();
return [...root.querySelectorAll('.cm-lineNumbers .cm-gutterElement')]
  .filter((cell) => { const box = cell.getBoundingClientRect();
    return box.height > 0 && box.top >= scroller.top - 1 && box.bottom <= scroller.bottom + 1; })
  .map((cell) => Number(cell.textContent)).filter((n) => n > 0);
"""
POPUP_LABELS = "return [...document.querySelectorAll('.popup-menu .popup-label')].map((l) => l.textContent);"


def lines(count, prefix="line"):
    return "".join(f"{prefix} {n}\n" for n in range(1, count + 1))


def test_each_tab_keeps_its_cursor_and_scroll(launch, tmp_path):
    data = tmp_path / "data.txt"
    data.write_text(lines(2000, "row"))
    big = tmp_path / "big.txt"
    big.write_text(lines(3000))
    app = launch(data, big)
    app.wait_for("both tabs", lambda: [t[0] for t in app.tabs()] == ["data.txt", "big.txt"])
    app.ctrl(Keys.END)
    app.wait_for("big.txt scrolled to its end", lambda: 3000 in app.run(VISIBLE_LINES))
    assert app.run(STATUS_PLACE).startswith("Ln 3001")
    app.ctrl(Keys.PAGE_UP)
    app.wait_for("data.txt at its start", lambda: app.run(STATUS_PLACE).startswith("Ln 1,"))
    app.wait_for("data.txt shows its own first line", lambda: 1 in app.run(VISIBLE_LINES))
    app.ctrl(Keys.END)
    app.wait_for("data.txt scrolled to its end", lambda: 2000 in app.run(VISIBLE_LINES))
    app.ctrl(Keys.PAGE_DOWN)
    app.wait_for("big.txt again", lambda: app.tabs()[1][1])
    assert app.run(STATUS_PLACE).startswith("Ln 3001")
    app.wait_for("big.txt shows its cursor's line again", lambda: 3000 in app.run(VISIBLE_LINES))
    app.ctrl(Keys.PAGE_UP)
    app.wait_for("data.txt shows its end again", lambda: 2000 in app.run(VISIBLE_LINES))
    assert app.run(STATUS_PLACE).startswith("Ln 2001")


def test_messages_belong_to_their_document(launch, tmp_path):
    first = tmp_path / "a.txt"
    first.write_text("alpha\n")
    second = tmp_path / "b.txt"
    second.write_text("beta\n")
    binary = tmp_path / "x.bin"
    binary.write_bytes(b"\x00\x01\x02binary\x00")
    app = launch(first, second, binary)
    app.wait_for("a refusal of the binary file", lambda: (app.message() or "").startswith("x.bin:"))
    app.button("\u00d7", within=".message-bar").click()
    app.wait_for("the refusal is dismissed", lambda: app.message() is None)
    # b.txt, holding edits, changes on disk: the warning is b's alone.
    app.type("mine ")
    second.write_text("changed outside\n")
    app.wait_for("the on-disk warning", lambda: "b.txt changed on disk" in (app.message() or ""))
    app.ctrl(Keys.PAGE_UP)
    app.wait_for("a.txt shows no warning", lambda: app.tabs()[0][1] and app.message() is None)
    app.ctrl(Keys.PAGE_DOWN)
    app.wait_for("b.txt shows its question again", lambda: "b.txt changed on disk" in (app.message() or ""))
    app.button("Keep Mine", within=".message-bar").click()
    app.wait_for("the answered question goes", lambda: app.message() is None)
    assert app.editor_text() == "mine beta\n"


def test_menus_stay_inside_the_window_and_list_only_choices(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("text\n")
    app = launch(note)
    app.wait_for_editor("text\n")
    app.button("Open with Encoding").click()
    labels = app.wait_for("the encoding list", lambda: app.run(POPUP_LABELS))
    assert "UTF-8" in labels and not any("Open with" in label for label in labels)
    app.press(Keys.ESCAPE)
    app.driver.find_element(By.CSS_SELECTOR, ".status-encoding").click()
    app.wait_for("the status-line encoding menu", lambda: app.run(POPUP_LABELS))
    box = app.run("const r = document.querySelector('.popup-menu').getBoundingClientRect();"
                  "return [r.top, r.bottom, window.innerHeight];")
    assert box[0] >= 0 and box[1] <= box[2], box
    app.press(Keys.ESCAPE)
    # The title sits in the middle of the window, unless the strip's controls reach past it: then
    # it starts right after them. The strip's buttons sit in the middle of the strip.
    left, centre, half, controls = app.run(
        "const r = document.querySelector('.title-text').getBoundingClientRect();"
        "const c = document.querySelector('.strip-actions').getBoundingClientRect();"
        "return [r.left, r.left + r.width / 2, window.innerWidth / 2, c.right];")
    if controls + (centre - left) <= half:
        assert abs(centre - half) <= 2, (centre, half)
    else:
        assert controls <= left <= controls + 30, (left, controls)
    strip = app.run("const s = document.querySelector('.title-strip').getBoundingClientRect();"
                    "const b = document.querySelector('.strip-button').getBoundingClientRect();"
                    "return [b.top - s.top, s.bottom - b.bottom];")
    assert abs(strip[0] - strip[1]) <= 2, strip


STRIP = """
const shown = [...document.querySelectorAll('.strip-actions > *')].filter((e) => !e.hidden);
return {right: Math.max(...shown.map((e) => e.getBoundingClientRect().right)), width: window.innerWidth,
        title: document.querySelector('.title-text').getBoundingClientRect().width,
        more: !document.querySelector('.strip-more').hidden};
"""


def test_strip_controls_that_do_not_fit_move_into_more_and_work_from_there(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("text\n")
    app = launch(note)
    app.wait_for_editor("text\n")
    app.driver.set_window_size(760, 600)
    # The window may reach its new size in steps: wait for the strip laid out for the last one.
    narrow = app.wait_for("the More list", lambda: (lambda s: s if s["more"] and s["width"] <= 760
                                                    and s["right"] <= s["width"] - 44 else None)(app.run(STRIP)))
    assert narrow["title"] >= 60, narrow
    app.button("Folders").click()
    app.wait_for("the Folder Tools panel", lambda: app.run(
        "return document.querySelector('.folder-tools-dialog h1')?.textContent") == "Folder Tools")
    assert not app.driver.find_element(By.CSS_SELECTOR, ".strip-overflow").is_displayed()
    app.driver.set_window_size(1400, 700)
    app.wait_for("every control back in the strip", lambda: not app.run(STRIP)["more"])
    assert app.button("Folders").is_displayed()


def test_long_tab_names_are_shortened_in_the_middle_and_all_listed(launch, tmp_path):
    files = []
    for n in range(1, 19):
        path = tmp_path / f"a-rather-long-file-name-number-{n}.txt"
        path.write_text(f"{n}\n")
        files.append(path)
    for folder in ("one", "two"):
        (tmp_path / folder).mkdir()
        (tmp_path / folder / "same.py").write_text(f"# {folder}\n")
        files.append(tmp_path / folder / "same.py")
    app = launch(*files)
    app.wait_for("twenty tabs", lambda: len(app.tabs()) == 20)
    labels = app.run("return [...document.querySelectorAll('.tab-label')].map((l) => l.firstChild.textContent);")
    assert len(set(labels)) == 18 + 1, labels
    assert all("\u2026" in label and label.endswith(".txt") for label in labels[:18]), labels
    folders = app.run("return [...document.querySelectorAll('.tab-folder')].map((f) => f.textContent);")
    assert folders == ["one", "two"]
    scroll = app.run("const l = document.querySelector('.tab-list'); return [l.scrollWidth, l.clientWidth];")
    assert scroll[0] > scroll[1], "the row scrolls"
    app.driver.find_element(By.CSS_SELECTOR, ".tab-all").click()
    listed = app.wait_for("the tab list", lambda: app.run(POPUP_LABELS))
    assert len(listed) == 20 and listed[0] == "a-rather-long-file-name-number-1.txt"


def test_the_editor_has_its_own_context_menu(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("some words\n")
    app = launch(note)
    app.wait_for_editor("some words\n")
    line = app.run("return document.querySelector('main.editor').shadowRoot.querySelector('.cm-line');")
    ActionChains(app.driver).context_click(line).perform()
    labels = app.wait_for("the page's menu", lambda: app.run(POPUP_LABELS))
    for wanted in ("Cut", "Copy", "Paste", "Select All", "Toggle Comment", "Go to Line\u2026", "Word Wrap"):
        assert wanted in labels, labels
    assert "Font" not in labels and "Insert Emoji" not in labels


def test_python_keywords_are_coloured_and_comment_toggle_and_go_to_line_work(launch, tmp_path):
    script = tmp_path / "tool.py"
    script.write_text("def main(argv):\n    total = 0\n    return total\n")
    app = launch(script)
    app.wait_for_editor("def main(argv):\n    total = 0\n    return total\n")
    assert app.driver.find_element(By.CSS_SELECTOR, ".status-language").text == "Python"
    colours = app.wait_for("highlighted tokens", lambda: app.run("""
        const line = document.querySelector('main.editor').shadowRoot.querySelectorAll('.cm-line')[1];
        const keyword = document.querySelector('main.editor').shadowRoot.querySelector('.cm-line span');
        const spans = [...line.querySelectorAll('span')];
        const name = spans.find((s) => s.textContent === 'total') ?? line;
        return keyword && keyword.textContent === 'def'
          ? [getComputedStyle(keyword).color, getComputedStyle(name).color] : null;"""))
    assert colours[0] != colours[1], colours
    app.ctrl("/")
    app.wait_for("the line is commented", lambda: app.editor_text().startswith("# def main(argv):"))
    app.ctrl("/")
    app.wait_for("and uncommented", lambda: app.editor_text().startswith("def main(argv):"))
    app.ctrl("g")
    field = app.wait_for("the go-to-line field", lambda: app.run(
        "return document.querySelector('main.editor').shadowRoot.querySelector('.cm-dialog input');"))
    field.send_keys("3", Keys.ENTER)
    app.wait_for("the cursor on line 3", lambda: app.run(STATUS_PLACE).startswith("Ln 3,"))
    app.type("#")  # the text has the keys again
    app.wait_for("the key on line 3", lambda: app.editor_text().endswith("\n#    return total\n"))
    # A language picked with the mouse leaves the keyboard with the text, Enter included.
    app.driver.find_element(By.CSS_SELECTOR, ".status-language").click()
    app.wait_for("the language list", lambda: "Rust" in app.run(POPUP_LABELS))
    next(item for item in app.driver.find_elements(By.CSS_SELECTOR, ".popup-item") if item.get_attribute("textContent") == "Rust").click()
    app.wait_for("Rust", lambda: app.driver.find_element(By.CSS_SELECTOR, ".status-language").text == "Rust")
    app.type(Keys.ENTER)
    app.wait_for("the line broken", lambda: app.editor_text().split("\n")[2:] == ["#", "return total", ""])


def test_find_bar_counts_matches_and_word_wrap_and_zoom_apply(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("cat dog cat\n" + "word " * 400 + "\n")
    app = launch(note)
    app.wait_for("the text", lambda: (app.editor_text() or "").startswith("cat dog cat"))
    app.ctrl("f")
    field = app.wait_for("the find field", lambda: app.run(
        "return document.querySelector('main.editor').shadowRoot.querySelector('.find-panel [name=search]');"))
    # The keys typed next go into the field.
    app.type("cat")
    count = "return document.querySelector('main.editor').shadowRoot.querySelector('.find-count').textContent;"
    app.wait_for("two matches", lambda: app.run(count) in ("2 found", "1 of 2"))
    field.send_keys(Keys.ENTER)
    app.wait_for("the first of two", lambda: app.run(count) == "1 of 2")
    field.send_keys(Keys.ESCAPE)
    wrapped = "return document.querySelector('main.editor').shadowRoot.querySelector('.cm-lineWrapping') !== null;"
    assert app.run(wrapped) is False
    app.run("window.editorCommand('wordWrap');")
    app.wait_for("lines wrap", lambda: app.run(wrapped))
    size = "return getComputedStyle(document.querySelector('main.editor').shadowRoot.querySelector('.cm-editor')).fontSize;"
    before = app.run(size)
    app.run("window.editorCommand('zoomIn');")
    app.wait_for("larger text", lambda: app.run(size) != before)


# The contrast of the text of every shown field and of the Markdown preview against what it is
# drawn on (WCAG's ratio).
TEXT_CONTRASTS = """
const channel = (v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
const luminance = (colour) => {
  const [r, g, b] = colour.match(/[\\d.]+/g).map(Number);
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
};
const drawnOn = (node) => {
  for (; node instanceof Element; node = node.parentNode instanceof ShadowRoot ? node.parentNode.host : node.parentNode) {
    const colour = getComputedStyle(node).backgroundColor;
    if (!/^rgba\\(.*, 0\\)$/.test(colour)) return colour;
  }
  return "rgb(255, 255, 255)";
};
const root = document.querySelector('main.editor').shadowRoot;
const preview = document.querySelector('.markdown-preview').shadowRoot.querySelector('.markdown-body');
return [...document.querySelectorAll('input'), ...root.querySelectorAll('input'), preview]
  .filter((field) => field.getClientRects().length > 0 && !['range', 'checkbox'].includes(field.type))
  .map((field) => {
    const [a, b] = [luminance(getComputedStyle(field).color), luminance(drawnOn(field))];
    return [field.className, Math.round((100 * (Math.max(a, b) + 0.05)) / (Math.min(a, b) + 0.05)) / 100];
  });
"""


@pytest.mark.parametrize("scheme", ["default", "prefer-dark"])
def test_fields_and_the_preview_are_readable_in_the_desktops_look(launch, tmp_path, monkeypatch, scheme):
    # The desktop's preference, as its settings hold it.
    home = tmp_path / "home"
    settings = home / ".config/glib-2.0/settings/keyfile"
    settings.parent.mkdir(parents=True)
    settings.write_text(f"[org/gnome/desktop/interface]\ncolor-scheme='{scheme}'\n")
    monkeypatch.setenv("GSETTINGS_BACKEND", "keyfile")
    data = tmp_path / "people.csv"
    data.write_text("name,age\nbob,30\n")
    readme = tmp_path / "readme.md"
    readme.write_text("# Title\n\nSome words.\n")
    note = tmp_path / "note.txt"
    note.write_text("words\n")
    app = launch(data, readme, note, home=home)
    app.wait_for_editor("words\n")
    look = "light" if scheme == "default" else "dark"
    assert app.run(f"return matchMedia('(prefers-color-scheme: {look})').matches;")
    app.strip_menu(".tools-menu").select_by_visible_text("Lock Document\u2026")
    app.wait_for("the lock dialog", lambda: app.driver.find_elements(By.CSS_SELECTOR, ".lock-dialog input"))
    shown = app.run(TEXT_CONTRASTS)
    app.press(Keys.ESCAPE)
    app.wait_for("the dialog is gone", lambda: not app.driver.find_elements(By.CSS_SELECTOR, ".lock-dialog"))
    app.ctrl("f")
    app.wait_for("the find bar", lambda: app.run(
        "return document.querySelector('main.editor').shadowRoot.querySelector('.find-panel') !== null;"))
    shown += app.run(TEXT_CONTRASTS)
    app.run("[...document.querySelectorAll('.tab-bar .tab')].find((tab) => tab.textContent.includes('people.csv')).click();")
    app.wait_for("the grid", lambda: app.driver.find_element(By.CSS_SELECTOR, ".csv-filter").is_displayed())
    shown += app.run(TEXT_CONTRASTS)
    app.run("[...document.querySelectorAll('.tab-bar .tab')].find((tab) => tab.textContent.includes('readme.md')).click();")
    app.wait_for("the preview", lambda: app.run(
        "return document.querySelector('.markdown-preview').shadowRoot.textContent.includes('Some words');"))
    shown += app.run(TEXT_CONTRASTS)
    names = " ".join(name for name, _ in shown)
    assert all(kind in names for kind in ("cm-textfield", "dialog-input", "csv-filter", "markdown-body")), shown
    assert [field for field in shown if field[1] < 4.5] == []


# After the next frames: the text's width, how far the first line's characters reach, and
# whether the text scrolls sideways.
TEXT_EXTENT = """
const done = arguments[0];
requestAnimationFrame(() => requestAnimationFrame(() => {
  const root = document.querySelector('main.editor').shadowRoot;
  const content = root.querySelector('.cm-content');
  const scroller = root.querySelector('.cm-scroller');
  const range = document.createRange();
  range.selectNodeContents(root.querySelector('.cm-line'));
  done([content.offsetWidth, Math.ceil(range.getBoundingClientRect().right - content.getBoundingClientRect().left),
    scroller.scrollWidth > scroller.clientWidth + 1]);
}));
"""


def test_a_line_wider_than_the_window_widens_the_text_in_steps_and_fits_again(launch, tmp_path):
    note = tmp_path / "wide.txt"
    note.write_text("x" * 400 + "\nshort\n")
    app = launch(note)
    app.wait_for("the text", lambda: (app.editor_text() or "").startswith("xxxx"))
    app.press(Keys.END)
    extents = [app.run_async(TEXT_EXTENT)]
    for _ in range(12):
        app.type("y")
        extents.append(app.wait_for("the key shown", lambda: (e := app.run_async(TEXT_EXTENT))[1] > extents[-1][1] and e))
    assert all(width >= reach and wide for width, reach, wide in extents), extents
    # Twelve characters widen the line by about a hundred pixels: the text's width steps at most once.
    assert len({width for width, _, _ in extents[1:]}) <= 2, extents
    app.press("z", Keys.ALT)
    app.wait_for("wrapped lines fit the window", lambda: app.run_async(TEXT_EXTENT)[2] is False)
    app.press("z", Keys.ALT)
    app.wait_for("the long line scrolls again", lambda: app.run_async(TEXT_EXTENT)[2])
    app.ctrl("a")
    app.type("short")
    app.wait_for("the text fits the window once typing pauses", lambda: app.run_async(TEXT_EXTENT)[2] is False)


WRAPPED = "return document.querySelector('main.editor').shadowRoot.querySelector('.cm-lineWrapping') !== null;"
FLUSH_SESSION = "window.flushSession().then(() => arguments[0](true), (e) => arguments[0](String(e)));"


# Whether the shown line that starts with the text has its keyword coloured.
KEYWORD_COLOURED = """
const line = [...document.querySelector('main.editor').shadowRoot.querySelectorAll('.cm-line')]
  .find((shown) => shown.textContent.startsWith(arguments[0]));
const keyword = line?.querySelector('span');
return !!keyword && keyword.textContent === 'export'
  && getComputedStyle(keyword).color !== getComputedStyle(line).color;
"""


def test_a_long_code_file_is_coloured_wherever_it_is_shown(launch, tmp_path):
    source = tmp_path / "long.ts"
    source.write_text("".join(
        f"export function f{n}(value: number): string {{ return `${{value + {n}}}`; }}\n" for n in range(100_000)))
    app = launch(source)
    app.wait_for("the first line coloured", lambda: app.run(KEYWORD_COLOURED, "export function f0("), seconds=40)
    app.ctrl(Keys.END)
    app.wait_for("the last line coloured", lambda: app.run(KEYWORD_COLOURED, "export function f99999("))
    app.type("x")  # a change while the text in between is left out
    app.ctrl("g")
    field = app.wait_for("the go-to-line field", lambda: app.run(
        "return document.querySelector('main.editor').shadowRoot.querySelector('.cm-dialog input');"))
    field.send_keys("50000", Keys.ENTER)
    app.wait_for("the middle coloured", lambda: app.run(KEYWORD_COLOURED, "export function f49999("))
    app.ctrl(Keys.HOME)
    app.wait_for("the first line still coloured", lambda: app.run(KEYWORD_COLOURED, "export function f0("))


def test_a_file_named_with_a_line_opens_at_that_line(launch, tmp_path):
    source = tmp_path / "long.py"
    source.write_text(lines(300))
    app = launch(f"{source}:240")
    app.wait_for("the file", lambda: app.tabs() == [("long.py", True, False)])
    app.wait_for("the cursor on line 240", lambda: app.run(STATUS_PLACE).startswith("Ln 240,"))
    app.wait_for("line 240 in view", lambda: 240 in app.run(VISIBLE_LINES))


def test_word_wrap_after_restart(launch, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("word " * 400 + "\n")
    app = launch(note)
    app.wait_for("the text", lambda: (app.editor_text() or "").startswith("word word"))
    app.press("z", Keys.ALT)
    app.wait_for("lines wrap", lambda: app.run(WRAPPED))
    assert app.run_async(FLUSH_SESSION) is True
    app.end()
    # Started again without files, the window comes back from its session, still wrapping.
    again = launch(home=app.folder)
    again.wait_for("the restored text", lambda: (again.editor_text() or "").startswith("word word"))
    again.wait_for("lines still wrap", lambda: again.run(WRAPPED))
    again.press("z", Keys.ALT)
    again.wait_for("wrap is off", lambda: again.run(WRAPPED) is False)
    assert again.run_async(FLUSH_SESSION) is True
    again.end()
    third = launch(home=app.folder)
    third.wait_for("the restored text", lambda: (third.editor_text() or "").startswith("word word"))
    assert third.run(WRAPPED) is False


def test_a_large_file_opens_in_parts_and_saves_whole(launch, tmp_path):
    big = tmp_path / "big.txt"
    row = "," + "x" * 90 + "\n"
    original = "".join(f"{n}{row}" for n in range(120_000)).encode()  # about 11 MB
    big.write_bytes(original)
    app = launch(big)
    app.wait_for("the first row", lambda: (app.editor_text() or "").startswith("0,xxx"), seconds=40)
    app.type("Z")
    app.ctrl("s")
    app.wait_for("the save", lambda: big.read_bytes()[:3] == b"Z0,", seconds=40)
    assert big.read_bytes() == b"Z" + original
    app.wait_for("the tab is clean", lambda: app.tabs() == [("big.txt", True, False)])
    # Saved again while the window session is being saved: the text is whole again.
    app.type("Y")
    app.wait_for("the key", lambda: app.tabs() == [("big.txt", True, True)])
    app.run("window.flushSession();")
    app.ctrl("s")
    app.wait_for("the second save", lambda: big.stat().st_size == len(original) + 2, seconds=40)
    assert big.read_bytes() == b"ZY" + original


def test_help_names_files_and_version_is_printed():
    helped = subprocess.run([APP, "--help"], capture_output=True, text=True, timeout=30)
    assert "[FILE...]" in helped.stdout and "--version" in helped.stdout
    version = subprocess.run([APP, "--version"], capture_output=True, text=True, timeout=30)
    assert version.returncode == 0 and version.stdout.startswith("glyphwick++ ")
