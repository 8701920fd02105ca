"""The page's workers: Blob workers start under the page's policy, scripts from a file path do
not, and the TypeScript libraries come from the bundle; every worker script answers in the real
page, and the Text Tools panel runs them on the document."""

from selenium.webdriver.common.by import By

BLOB_WORKER = """
const done = arguments[arguments.length - 1];
try {
  const url = URL.createObjectURL(new Blob(["postMessage(6 * 7)"], { type: "text/javascript" }));
  const worker = new Worker(url);
  worker.onmessage = (event) => done(String(event.data));
  worker.onerror = () => done("error");
  setTimeout(() => done("timeout"), 5000);
} catch (reason) { done("refused: " + reason); }
"""

EVAL_IN_WORKER = """
const done = arguments[arguments.length - 1];
const url = URL.createObjectURL(new Blob(["try { eval('1'); postMessage('eval ran'); } catch (e) { postMessage('no eval'); }"]));
const worker = new Worker(url);
worker.onmessage = (event) => done(String(event.data));
worker.onerror = () => done("error");
setTimeout(() => done("timeout"), 5000);
"""


def test_blob_workers_start_and_keep_the_policy(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    assert app.run_async(BLOB_WORKER) == "42"
    assert app.run_async(EVAL_IN_WORKER) in ("no eval", "error")

    libraries = app.bridge({"action": "typeScriptLibraries"})["value"]
    paths = {entry["path"] for entry in libraries}
    assert "/__inkhollow_ts_libs__/lib.es5.d.ts" in paths
    assert all(path.startswith("/__inkhollow_ts_libs__/lib") for path in paths)


# Each worker script comes from its action and runs from a Blob URL in the page: one request
# each, and the answer it gives.
RUN_WORKER = """
const [action, request] = arguments;
const done = arguments[arguments.length - 1];
window.webkit.messageHandlers.native.postMessage({ action }).then((script) => {
  const url = URL.createObjectURL(new Blob([script], { type: "text/javascript" }));
  const worker = new Worker(url);
  worker.onmessage = (event) => { done(event.data); worker.terminate(); };
  worker.onerror = (event) => done({ ok: false, error: "error: " + event.message });
  worker.postMessage(request);
}, (error) => done({ ok: false, error: "no script: " + error.message }));
setTimeout(() => done({ ok: false, error: "timeout" }), 10000);
"""

WORKER_CASES = [
    ("extractionWorker", {"text": "a@b.org 1 x@y.net", "kind": "emails"}, ["a@b.org", "x@y.net"]),
    ("listWorker", {"text": "b\na\n", "operation": "sortAscending", "lineBreak": "\n"}, "a\nb\n"),
    ("csvWorker", {"text": "k,v\n1,2\n"}, '[\n  {\n    "k": "1",\n    "v": "2"\n  }\n]\n'),
    ("jsonValidationWorker", {"text": "[1,]"}, {"valid": False, "message": "Expected a value but found \u201c]\u201d.",
                                               "offset": 3, "line": 1, "column": 4}),
    ("outlineWorker", {"text": "# A\n## B", "language": "markdown"},
     [{"line": 1, "level": 0, "text": "A"}, {"line": 2, "level": 1, "text": "B"}]),
    ("filterViewWorker", {"text": "x\ny\nx", "query": "x"},
     {"rows": [{"line": 1, "text": "x"}, {"line": 3, "text": "x"}], "total": 2}),
    ("jsonExplorerWorker", {"text": "[true]"}, {"rows": [
        {"path": "$", "depth": 0, "kind": "array", "preview": "1 item"},
        {"path": "$[0]", "depth": 1, "kind": "boolean", "preview": "true"}], "total": 2}),
    ("openFileSearchWorker", {"documents": [{"id": "1", "name": "n", "text": "hit"}], "query": "hit"},
     {"hits": [{"id": "1", "name": "n", "line": 1, "text": "hit"}], "total": 1}),
]


def test_every_worker_starts_in_the_real_page(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    for action, request, result in WORKER_CASES:
        assert app.run_async(RUN_WORKER, action, request) == {"ok": True, "result": result}, action
    # A worker's failure is its answer, not a dead page.
    failed = app.run_async(RUN_WORKER, "csvWorker", {"text": '"open'})
    assert failed == {"ok": False, "error": "A quoted field is not closed."}


def test_text_tools_panel_runs_the_workers_on_the_document(launch, tmp_path):
    note = tmp_path / "data.json"
    note.write_text('{"b": 2,\n "a": [1, 2]}\n')
    app = launch(note)
    app.wait_for_editor('{"b": 2,\n "a": [1, 2]}\n')
    app.button("Text Tools").click()
    dialog = ".text-tools-dialog"
    status = "return document.querySelector('.text-tools-status').textContent"
    rows = "return [...document.querySelectorAll('.text-tools-row')].map((row) => row.textContent)"

    def run(tool, query=None, choice=None):
        app.driver.find_element(By.CSS_SELECTOR, f".text-tools-tool option[value='{tool}']").click()
        if choice:
            app.driver.find_element(By.CSS_SELECTOR, f".text-tools-choice option[value='{choice}']").click()
        if query is not None:
            field = app.driver.find_element(By.CSS_SELECTOR, ".text-tools-query")
            field.clear()
            field.send_keys(query)
        app.button("Run", within=dialog).click()
        return app.wait_for(f"the {tool} answer", lambda: (app.run(status) or "").replace("Working\u2026", ""))

    assert run("validate") == "Valid JSON."
    assert run("explore") == "5 values."
    assert app.run(rows)[1].startswith("$.b")
    assert run("filter", "a") == "1 matching line."
    assert run("search", "2") == "2 matching lines."
    # A row goes to its line.
    app.driver.find_elements(By.CSS_SELECTOR, ".text-tools-go")[1].click()
    assert run("list", choice="sortAscending") == "The document\u2019s lines were changed."
    app.wait_for_editor(' "a": [1, 2]}\n{"b": 2,\n')
    assert run("extract", choice="numbers") == "2 items. They are in a new document."
    app.wait_for_editor("1\n2\n")
